// Our two lossless parse paths against lossless-json itself: the same text must give the same value,
// or the same error (its class and message), whichever path the document takes.
import { isDeepStrictEqual } from 'node:util'
import { describe, expect, it } from 'vitest'
import { parse as losslessParse } from 'lossless-json'
import { parseLossless, LONG_STRING_MIN_CHARS } from './long-strings'
import { parseKeepingProto } from './safe-parse'
import { losslessParser } from './parsers'

// The value's text too, since a deep comparison of values does not see the order of keys.
type Outcome = { value: unknown; written: string | undefined } | { error: string }

function outcome(parse: (text: string) => unknown, text: string): Outcome {
  try {
    const value = parse(text)
    return { value, written: JSON.stringify(value) }
  } catch (err) {
    return { error: `${(err as Error).constructor.name}: ${(err as Error).message}` }
  }
}

const OURS: Array<[string, (text: string) => unknown]> = [
  ['long strings decoded apart', parseLossless],
  ['without recursion', parseKeepingProto],
]

/** A string value written with every character as a \u escape: the same value, a longer literal. */
const escapedLiteral = (s: string) => '"' + [...s].map((c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')).join('') + '"'
const a50 = 'a'.repeat(50)
// 302 characters with its quotes, so it is decoded apart; "a"×50 is 52 and is not.
const a50Long = escapedLiteral(a50)
const longPlain = 'x'.repeat(LONG_STRING_MIN_CHARS)

const CASES: Array<[string, string]> = [
  ['a long and a short spelling of one string under one key', `{"a": ${a50Long}, "a": "${a50}"}`],
  ['the short spelling first', `{"a": "${a50}", "a": ${a50Long}}`],
  ['the two spellings deep inside equal values', `{"k": [{"s": ${a50Long}}], "k": [{"s": "${a50}"}]}`],
  ['a long spelling against another string', `{"a": ${a50Long}, "a": "${a50}b"}`],
  // The number in the key lies past the long string, where positions in the text it is decoded from differ.
  ['a key that spells a position, after a long string', `{"s": "${longPlain}", "at position 300": 1, "at position 300": 2}`],
  ['a key that spells a position, no long string', '{"at position 3": 1, "at position 3": 2}'],
  ['[] and {} under one key', '{"a": [], "a": {}}'],
  ['{} and [] under one key', '{"a": {}, "a": []}'],
  ['an array and an object with its indexes', '{"a": [1], "a": {"0": 1}}'],
  ['equal objects in another key order: the later is kept', '{"a": {"x": 1, "y": [2]}, "b": 0, "a": {"y": [2], "x": 1}}'],
  ['equal numbers', '{"a": 1, "a": 1}'],
  ['one number written two ways', '{"a": 1.0, "a": 1}'],
  ['a number against an object that looks like one', '{"a": 1, "a": {"isLosslessNumber": true, "value": "1"}}'],
  ['an escaped key', '{"a": 1, "\\u0061": 2}'],
  ...['.5', 'e5', 'E5', '.', '[.5]', '{"a": .5}', '[e]', '[E+]', '{"a": e1}', '[.e1]', '[-.5]', '[.5e]', '[1, .5]']
    .map((text): [string, string] => [`the number ${text}`, text]),
]

// Enough to meet every rule many times over in a few hundred milliseconds.
const DOCUMENTS = 500

describe('the lossless parse paths give what lossless-json gives', () => {
  it.each(CASES)('%s', (_what, text) => {
    const theirs = outcome((t) => losslessParse(t), text)
    for (const [, parse] of OURS) expect(outcome(parse, text)).toStrictEqual(theirs)
    // A text that mentions "__proto__" anywhere takes the path without recursion in the program.
    const withProto = `[${text}, "__proto__"]`
    expect(outcome(losslessParser.parse, withProto)).toStrictEqual(outcome((t) => losslessParse(t), withProto))
  })

  it(`on ${DOCUMENTS} seeded random documents with duplicate keys, odd numbers and long strings`, () => {
    const mismatches: string[] = []
    for (let seed = 1; seed <= DOCUMENTS; seed++) {
      const text = randomDocument(seed)
      const theirs = outcome((t) => losslessParse(t), text)
      for (const [name, parse] of OURS) {
        const ours = outcome(parse, text)
        // Strict: a lossless number and a plain object that looks like one are told apart.
        if (!isDeepStrictEqual(ours, theirs)) {
          mismatches.push(`seed ${seed}, ${name}: ${JSON.stringify(ours).slice(0, 300)}, lossless-json: ${JSON.stringify(theirs).slice(0, 300)}`)
        }
      }
    }
    expect(mismatches.slice(0, 5)).toEqual([])
  })
})

describe('a repeated key beside "__proto__" keys, which lossless-json cannot keep', () => {
  it('compares own members only: an own "__proto__" is not the prototype of the other value', () => {
    expect(() => losslessParser.parse('{"a": {"__proto__": {}}, "a": {}}')).toThrow("Duplicate key 'a' encountered at position 26")
    expect(() => losslessParser.parse('{"a": {}, "a": {"__proto__": {}}}')).toThrow("Duplicate key 'a' encountered at position 11")
    const kept = losslessParser.parse('{"a": {"__proto__": []}, "a": {"__proto__": {}}}') as { a: object }
    expect(Object.getOwnPropertyDescriptor(kept.a, '__proto__')?.value).toEqual({})
  })
})

/** A seeded linear congruential generator (its high bits, which are the good ones, pick). */
function random(seed: number): () => number {
  let s = seed >>> 0
  return () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296
}

// A document is first made as a value and then written, each string in a spelling of its own, so
// that one key often meets the same value written another way.
type Value = { string: string } | { number: string } | { word: string } | { empty: true } | Value[] | { members: [string, Value][] }

const STRINGS = ['', 'a', a50, 'x"y\\z', 'ключ 😀', 'b'.repeat(LONG_STRING_MIN_CHARS + 10), 'at position 1']
const KEYS = ['a', 'b', 'at position 2', a50]
const NUMBERS = ['0', '-0', '1', '1.0', '1.50', '-12e3', '1E+2', '18800000000000000123']
const ODD_NUMBERS = ['.5', 'e5', 'E', '-', '1.', '01', '1e+', '-.5', '.e1']
const WORDS = ['true', 'false', 'null']
const BREAKERS = ['"', ',', ']', '}', ':', '.', 'e', ' ', '\\', '{', '[']

function randomDocument(seed: number): string {
  const r = random(seed)
  const pick = <T>(list: readonly T[]): T => list[Math.floor(r() * list.length)]

  const make = (depth: number): Value => {
    const kind = r()
    if (depth > 2 || kind < 0.4) {
      const s = r()
      if (s < 0.4) return { string: pick(STRINGS) }
      if (s < 0.75) return { number: r() < 0.08 ? pick(ODD_NUMBERS) : pick(NUMBERS) }
      if (s < 0.85) return { word: pick(WORDS) }
      return { empty: true }
    }
    if (kind < 0.55) return Array.from({ length: Math.floor(r() * 4) }, () => make(depth + 1))
    const members: [string, Value][] = []
    for (let n = 1 + Math.floor(r() * 3); n > 0; n--) {
      const key = pick(KEYS)
      const earlier = members.find(([k]) => k === key)
      // Half the repeated keys get the value they had before, spelled anew.
      members.push([key, earlier && r() < 0.5 ? earlier[1] : make(depth + 1)])
    }
    return { members }
  }

  const stringText = (s: string) => {
    const escapeShare = pick([0, 0, 0.5, 1])
    // Code unit by code unit: an astral character is escaped as its two halves.
    return '"' + s.split('').map((c) => {
      if (c === '"' || c === '\\' || r() < escapeShare) return '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')
      return c
    }).join('') + '"'
  }
  const space = () => (r() < 0.2 ? pick([' ', '\n', '\t', '\r\n  ']) : '')
  const write = (v: Value): string => {
    if (Array.isArray(v)) return '[' + v.map((item) => space() + write(item) + space()).join(',') + ']'
    if ('string' in v) return stringText(v.string)
    if ('number' in v) return v.number
    if ('word' in v) return v.word
    if ('empty' in v) return r() < 0.5 ? '[]' : '{}'
    return '{' + v.members.map(([k, item]) => space() + stringText(k) + space() + ':' + space() + write(item)).join(',') + '}'
  }

  let text = space() + write(make(0)) + space()
  // Some documents are broken at one place, for the errors and their positions.
  if (r() < 0.15) {
    const at = Math.floor(r() * (text.length + 1))
    text = text.slice(0, at) + pick(BREAKERS) + text.slice(at + (r() < 0.5 ? 1 : 0))
  }
  return text
}
