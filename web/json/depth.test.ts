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
  ])('%j deeper than %d: %s', (text, limit, expected) => {
    expect(nestsDeeperThan(text, limit)).toBe(expected)
    expect(bytesNestDeeperThan(new TextEncoder().encode(text), limit)).toBe(expected)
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
