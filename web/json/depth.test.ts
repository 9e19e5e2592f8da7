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

describe('nestsDeeperThan on UTF-8 bytes, read by the layout module 64 bytes at a time', () => {
  it('finds the depth the text finds, with strings, escapes and brackets at any place of a block', () => {
    // Seeded. Mostly quotes and brackets, openers more often than closers, so that the deepest
    // point comes late and a bracket misread anywhere before it shows; a backslash rare enough
    // that many blocks have none (those are read a block at a time).
    let seed = 7
    const next = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff)
    const PIECES = ['"', '"', '[', '[', '{', '{', ']', '}', 'a', 'ё', ' ']
    const texts: string[] = []
    for (let round = 0; round < 300; round++) {
      let text = ''
      for (let k = next() % 700; k > 0; k--) text += next() % 60 === 0 ? '\\' : PIECES[next() % PIECES.length]
      texts.push(text)
    }
    // Runs of openers that pass the limit inside a block, at its edge and in the next one.
    for (const run of [63, 64, 65, 100, 128, 129]) texts.push('['.repeat(run) + ']'.repeat(run), ' "' + '['.repeat(run) + '"' + '{'.repeat(run))
    for (const text of texts) {
      // The text's own depth: deeper than one less, not deeper than itself.
      let depth = 0
      while (nestsDeeperThan(text, depth)) depth++
      const bytes = new TextEncoder().encode(text)
      if (depth > 0) expect(bytesNestDeeperThan(bytes, depth - 1), `${JSON.stringify(text)} deeper than ${depth - 1}`).toBe(true)
      expect(bytesNestDeeperThan(bytes, depth), `${JSON.stringify(text)} deeper than ${depth}`).toBe(false)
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
