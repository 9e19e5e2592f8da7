import { describe, expect, it } from 'vitest'
import { parse as losslessParse } from 'lossless-json'
import { bytesNestDeeperThan, nestsDeeperThan, valueDepth } from './depth'

describe('nestsDeeperThan, on the text and on its UTF-8 bytes', () => {
  it.each([
    ['[[[]]]', 2, true],
    ['[[[]]]', 3, false],
    ['{"a":{"b":[1]}}', 2, true],
    ['[[],[],[]]', 1, true],
    ['[[],[],[]]', 2, false],
    // Brackets inside strings do not count, escaped quotes do not end a string.
    ['["[[[[", "\\"[[[[", "\\\\", "[[["]', 1, false],
    ['["\\\\"] [[[', 2, true],
    ['"[[[[[[', 1, false],
    ['', 0, false],
    // Characters of several bytes, inside strings and out.
    ['["ё[[", {"ключ": [["€\\"", "😀"]]}]', 3, true],
    ['["ё[[", {"ключ": [["€\\"", "😀"]]}]', 4, false],
    // Closers before their openers make the depth smaller, whatever they close.
    [']]]][[[', 2, false],
  ])('%j deeper than %d: %s', (text, limit, expected) => {
    expect(nestsDeeperThan(text, limit)).toBe(expected)
    expect(bytesNestDeeperThan(new TextEncoder().encode(text), limit)).toBe(expected)
  })

  it('reads on past a string across the first megabyte, where the bytes are read in steps', () => {
    // Two levels open before the string, and as many as the limit allows after it.
    const head = '[["' + 'x'.repeat(1 << 20) + '[[[["'
    for (const [tail, expected] of [['[', true], [']', false]] as const) {
      expect(nestsDeeperThan(head + tail, 2)).toBe(expected)
      expect(bytesNestDeeperThan(new TextEncoder().encode(head + tail), 2)).toBe(expected)
    }
  })
})

describe('valueDepth', () => {
  it.each([
    [1, 0],
    [[], 1],
    [{ a: [1, { b: [] }] }, 4],
  ])('%j: %d levels', (value, expected) => expect(valueDepth(value)).toBe(expected))

  it('counts levels deeper than the stack', () => {
    expect(valueDepth(JSON.parse('['.repeat(50_000) + ']'.repeat(50_000)))).toBe(50_000)
  })

  it('counts a lossless number as a scalar', () => {
    expect(valueDepth(losslessParse('{"n": 18800000000000000123}'))).toBe(1)
  })
})
