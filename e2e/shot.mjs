// Screenshots of the built page: node e2e/shot.mjs out.png [width height] [theme]
import { chromium } from '@playwright/test'
import { startServer } from './server.mjs'

const [out = '/tmp/shot.png', w = '1280', ht = '820', scheme = 'light'] = process.argv.slice(2)
const { server, url } = await startServer({ dir: 'dist-desktop' })
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'] })
const page = await browser.newPage({ viewport: { width: +w, height: +ht }, colorScheme: scheme })
page.on('pageerror', (e) => console.log('pageerror', e.message))
page.on('console', (m) => console.log('console', m.type(), m.text()))
await page.goto(url + '/')
await page.waitForSelector('body[data-ready="1"]', { timeout: 15000 })
await page.screenshot({ path: out })
await browser.close()
server.close()
