// Renders web/public/favicon.svg into the PNG and ICO icons (run by hand when the mark changes).
import { chromium } from '@playwright/test'
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs'

const svg = readFileSync('web/public/favicon.svg', 'utf8')
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] })
const page = await browser.newPage()
async function png(size) {
  await page.setViewportSize({ width: size, height: size })
  await page.setContent(`<style>html,body{margin:0;background:transparent}svg{display:block;width:${size}px;height:${size}px}</style>${svg}`)
  return page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } })
}
const sizes = [16, 32, 48, 256]
const images = []
for (const s of sizes) images.push(await png(s))
const apple = await png(180)
await browser.close()

// ICO: a directory of PNG entries.
const header = Buffer.alloc(6 + 16 * images.length)
header.writeUInt16LE(0, 0); header.writeUInt16LE(1, 2); header.writeUInt16LE(images.length, 4)
let offset = header.length
images.forEach((img, i) => {
  const e = 6 + 16 * i, s = sizes[i]
  header.writeUInt8(s >= 256 ? 0 : s, e); header.writeUInt8(s >= 256 ? 0 : s, e + 1)
  header.writeUInt16LE(1, e + 4); header.writeUInt16LE(32, e + 6)
  header.writeUInt32LE(img.length, e + 8); header.writeUInt32LE(offset, e + 12)
  offset += img.length
})
const ico = Buffer.concat([header, ...images])
mkdirSync('web/public/icons', { recursive: true })
writeFileSync('web/public/favicon.ico', ico)
writeFileSync('web/public/icons/icon.ico', ico)
writeFileSync('web/public/icons/icon-256.png', images[3])
writeFileSync('web/public/icons/apple-touch-icon.png', apple)
console.log('icons written')
