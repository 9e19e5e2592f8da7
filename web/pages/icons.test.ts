import { describe, expect, it } from 'vitest'
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'

const PUBLIC = resolve(import.meta.dirname, 'public')
const read = (path: string) => readFileSync(resolve(PUBLIC, '.' + path))

/** Width, height and colour type of a PNG (from its header chunk). */
function png(bytes: Buffer): { width: number; height: number; alpha: boolean } {
  expect(bytes.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))
  expect(bytes.toString('latin1', 12, 16)).toBe('IHDR')
  const colourType = bytes[25]
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), alpha: colourType === 4 || colourType === 6 }
}

describe('icons', () => {
  it('favicon.ico holds 32-bit PNG images of 16, 32 and 48 px', () => {
    const ico = read('/favicon.ico')
    expect([ico.readUInt16LE(0), ico.readUInt16LE(2)]).toEqual([0, 1])
    const images = Array.from({ length: ico.readUInt16LE(4) }, (_, i) => {
      const e = 6 + 16 * i
      const image = png(ico.subarray(ico.readUInt32LE(e + 12), ico.readUInt32LE(e + 12) + ico.readUInt32LE(e + 8)))
      expect([ico[e], ico[e + 1], ico.readUInt16LE(e + 6)]).toEqual([image.width, image.height, 32])
      return image
    })
    expect(images).toEqual([16, 32, 48].map((n) => ({ width: n, height: n, alpha: true })))
  })

  it('the PNG icons have their sizes, and only the maskable one is opaque', () => {
    const cases: [string, number, boolean][] = [
      ['/icons/icon-32.png', 32, true], ['/icons/icon-48.png', 48, true], ['/icons/apple-touch-icon.png', 180, true],
      ['/icons/icon-192.png', 192, true], ['/icons/icon-512.png', 512, true], ['/icons/maskable-512.png', 512, false],
    ]
    for (const [path, size, alpha] of cases) expect(png(read(path)), path).toEqual({ width: size, height: size, alpha })
  })

  it('every icon the manifest names is a file of its own size', () => {
    const manifest = JSON.parse(read('/manifest.webmanifest').toString('utf8'))
    for (const icon of manifest.icons as { src: string; sizes: string; type: string }[]) {
      const bytes = read(icon.src)
      if (icon.type === 'image/svg+xml') expect(bytes.toString('utf8')).toMatch(/^<svg /)
      else expect(icon.sizes).toBe(`${png(bytes).width}x${png(bytes).height}`)
    }
  })
})
