// Screenshots of the built page: node e2e/shot.mjs out.png [width height] [light|dark] [state]
// state: page (default), dropdown, mobile, hotkeys, settings, toast-modal, compare,
// fullscreen (with the panel's more menu open)
import { chromium } from '@playwright/test'
import { startServer } from './server.mjs'

const [out = '/tmp/shot.png', w = '1280', ht = '820', scheme = 'light', state = 'page'] = process.argv.slice(2)
const { server, url } = await startServer({ dir: 'dist-desktop' })
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'] })
const page = await browser.newPage({ viewport: { width: +w, height: +ht }, colorScheme: scheme })
page.on('pageerror', (e) => console.log('pageerror', e.message))
page.on('console', (m) => console.log('console', m.type(), m.text()))
await page.goto(url + '/')
await page.waitForSelector('body[data-ready="1"]', { timeout: 15000 })
const settle = () => page.waitForTimeout(350)
if (state === 'dropdown') {
  await page.locator('.menu-btn').first().click()
  await page.locator('.dropdown .dd-item').nth(1).hover()
} else if (state === 'mobile') {
  await page.locator('#hamburger').click()
  await page.locator('.mm-sec-btn').first().click()
} else if (state === 'hotkeys') {
  await page.keyboard.press('Control+Slash')
} else if (state === 'settings') {
  await page.locator('.menu-btn.icon').click()
} else if (state === 'toast-modal') {
  await page.locator('.menu-btn').nth(3).click()
  await page.locator('.dropdown .dd-item').nth(4).click()
  await page.keyboard.press('Control+Slash')
} else if (state === 'compare') {
  // Shows the compare bar's look before compare mode exists: the bar, a count and the marks.
  await page.evaluate(() => {
    document.getElementById('compare-bar').hidden = false
    const count = document.getElementById('cmp-count')
    count.textContent = '3 / 7'
    count.className = 'warn'
    const nodes = [...document.querySelectorAll('.jse-json-node')]
    nodes[3]?.classList.add('velmor-diff-added')
    nodes[5]?.classList.add('velmor-diff-changed', 'velmor-diff-current')
    nodes[7]?.classList.add('velmor-diff-removed')
  })
} else if (state === 'fullscreen') {
  await page.locator('section.panel.tab-shown .panel-tools button').last().click()
  await page.locator('section.panel.tab-shown .panel-tools button', { hasText: /Ещё|More/ }).click()
}
await settle()
await page.screenshot({ path: out })
await browser.close()
server.close()
