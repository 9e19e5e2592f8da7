// Renders web/pages/public/favicon.svg into the page icons and the host's window icon (run by hand
// when the mark changes): node scripts/make-icons.mjs
import { chromium } from '@playwright/test'
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs'

const PUBLIC = 'web/pages/public'
const WINDOW_ICON = 'config/icons/icon.ico'
/** The mark's scale in the maskable icon: it stays inside the centred circle of 80 % of the side
 * that every mask keeps. */
const MASKABLE_SAFE_SCALE = 0.7

const svg = readFileSync(`${PUBLIC}/favicon.svg`, 'utf8')
// The maskable icon: the tile's colour to every edge, the mark shrunk into the safe zone.
const tile = /<rect\b[^>]*\/>/.exec(svg)
if (!tile) throw new Error(`${PUBLIC}/favicon.svg has no background rectangle`)
const fill = /fill="([^"]+)"/.exec(tile[0])?.[1] ?? '#0f766e'
const marks = svg.replace(/^<svg\b[^>]*>/, '').replace(/<\/svg>\s*$/, '').replace(tile[0], '')
const maskable = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" fill="${fill}"/>` +
  `<g transform="translate(32 32) scale(${MASKABLE_SAFE_SCALE}) translate(-32 -32)">${marks}</g></svg>`

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] })
const page = await browser.newPage()
async function png(size, source = svg, transparent = true) {
  await page.setViewportSize({ width: size, height: size })
  await page.setContent(`<style>html,body{margin:0;background:transparent}svg{display:block;width:${size}px;height:${size}px}</style>${source}`)
  return page.screenshot({ omitBackground: transparent, clip: { x: 0, y: 0, width: size, height: size } })
}

/** An ICO file: a directory of 32-bit PNG entries. */
function ico(entries) {
  const header = Buffer.alloc(6 + 16 * entries.length)
  header.writeUInt16LE(0, 0); header.writeUInt16LE(1, 2); header.writeUInt16LE(entries.length, 4)
  let offset = header.length
  entries.forEach(({ size, image }, i) => {
    const e = 6 + 16 * i
    header.writeUInt8(size >= 256 ? 0 : size, e); header.writeUInt8(size >= 256 ? 0 : size, e + 1)
    header.writeUInt16LE(1, e + 4); header.writeUInt16LE(32, e + 6)
    header.writeUInt32LE(image.length, e + 8); header.writeUInt32LE(offset, e + 12)
    offset += image.length
  })
  return Buffer.concat([header, ...entries.map((x) => x.image)])
}

const bySize = new Map()
for (const size of [16, 32, 48, 180, 192, 256, 512]) bySize.set(size, await png(size))
const maskable512 = await png(512, maskable, false)
await browser.close()

const entries = (sizes) => sizes.map((size) => ({ size, image: bySize.get(size) }))
mkdirSync(`${PUBLIC}/icons`, { recursive: true })
writeFileSync(`${PUBLIC}/favicon.ico`, ico(entries([16, 32, 48])))
writeFileSync(`${PUBLIC}/icons/icon-32.png`, bySize.get(32))
writeFileSync(`${PUBLIC}/icons/icon-48.png`, bySize.get(48))
writeFileSync(`${PUBLIC}/icons/apple-touch-icon.png`, bySize.get(180))
writeFileSync(`${PUBLIC}/icons/icon-192.png`, bySize.get(192))
writeFileSync(`${PUBLIC}/icons/icon-512.png`, bySize.get(512))
writeFileSync(`${PUBLIC}/icons/maskable-512.png`, maskable512)
// The window icon keeps a large image for the task switcher and high-density screens.
writeFileSync(WINDOW_ICON, ico(entries([16, 32, 48, 256])))
console.log('icons written')
