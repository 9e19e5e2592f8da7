// The smart layout written from a text against smartFormat of the value read from that text.
import { describe, expect, it } from 'vitest'
import { smartLayoutText } from './relayout'
import { smartFormat, smartWidths, type SmartFormatOptions } from './smart-format'
import { losslessParser } from './parsers'
import { randomDocument } from './random-json.test-support'

function expected(text: string, options: SmartFormatOptions): string {
  return smartFormat(losslessParser.parse(text), { ...options, stringify: losslessParser.stringifyScalar })
}

function ours(text: string, options: SmartFormatOptions): string | undefined {
  return smartLayoutText(text, smartWidths(options), losslessParser.parse(text))
}

const OPTIONS: SmartFormatOptions[] = [
  { indent: 2, maxLineLength: 80 }, { indent: 4, maxLineLength: 20 }, { indent: 'tab', maxLineLength: 30 },
  { indent: 2, maxLineLength: 1 }, { indent: 2, maxLineLength: 12.5 }, { indent: 3, maxLineLength: 1e12 },
  { indent: 2, maxLineLength: -5 },
]

describe('smartLayoutText lays out what smartFormat writes', () => {
  const CASES: Array<[string, string]> = [
    ['the example of a width of 20', '{"a": [1, 2, 3], "b": {"c": true}}'],
    ['exactly the width, and one more', '[1234567890, 1234567890, 1234567890, 1234567890, 1234567890, 1234567890, 12345]'],
    ['a packed array whose first item is longer than the width', '["' + 'x'.repeat(90) + '", 1, 2, 3, "' + 'y'.repeat(30) + '", 4]'],
    ['empty containers at every depth', '{"a": [], "b": {}, "c": [[], {}, [[]]], "d": [{"e": {}}]}'],
    ['lossless numbers keep their text', '{"big": 123456789012345678901234, "f": 1.50, "e": -2E+3, "z": -0}'],
    ['escapes and wide characters', String.raw`{"k\u00e9y": "a\"b\\c\n\u0001\u2028", "😀": ["ключ", "\ud83d\ude00", "\ud800"]}`],
    ['nested records', JSON.stringify(Array.from({ length: 30 }, (_, i) => ({ id: i, tags: ['a', 'b'], at: { x: i, y: [i, i] } })))],
  ]
  it.each(CASES)('%s', (_what, text) => {
    for (const options of OPTIONS) expect(ours(text, options), JSON.stringify(options)).toBe(expected(text, options))
  })

  it('on seeded random documents', () => {
    let laidOut = 0
    const mismatches: string[] = []
    for (let seed = 1; seed <= 300; seed++) {
      const text = randomDocument(seed, false)
      try {
        losslessParser.parse(text)
      } catch {
        continue
      }
      for (const options of OPTIONS) {
        const text2 = ours(text, options)
        if (text2 === undefined) continue
        laidOut++
        if (text2 !== expected(text, options)) mismatches.push(`seed ${seed}, ${JSON.stringify(options)}: ${text2.slice(0, 200)}`)
      }
    }
    expect(mismatches.slice(0, 3)).toEqual([])
    expect(laidOut).toBeGreaterThan(500)
  })
})
