import { describe, expect, it } from 'vitest'
import { parse as losslessParse, stringify as losslessStringify } from 'lossless-json'
import { textLengthWithin } from './size'

const doc = JSON.parse('{"a": [1, 2.5, "x\\"y", null, true, [], {}], "ключ": {"b": {"c": [[-1e21]]}}, "": "😀\\n"}')

describe('textLengthWithin', () => {
  it.each([0, 2, 4, '\t', '--', ''])('counts the text that indent %j writes', (indent) => {
    for (const value of [doc, [], {}, 'text', 42, null, [doc, [doc]]]) {
      expect(textLengthWithin(value, indent, Infinity)).toBe(JSON.stringify(value, null, indent).length)
    }
    const lossless = losslessParse('{"big": 12345678901234567890, "n": [1.50, 2e0]}')
    expect(textLengthWithin(lossless, indent, Infinity)).toBe(losslessStringify(lossless, null, indent)!.length)
  })

  it('stops reading the document once past the limit', () => {
    let reads = 0
    const big = Array.from({ length: 10_000 }, (_, i) => Object.defineProperty({ id: i }, 'name', {
      enumerable: true, get: () => (reads++, 'item ' + i),
    }))
    const full = JSON.stringify(big, null, 2).length
    reads = 0
    expect(textLengthWithin(big, 2, 200_000)).toBeGreaterThan(200_000)
    expect(reads).toBeLessThan(big.length / 2)
    expect(textLengthWithin(big, 2, full)).toBe(full)
  })
})
