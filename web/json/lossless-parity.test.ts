// Our two lossless parse paths against lossless-json itself: the same text must give the same value,
// or the same error (its class and message), whichever path the document takes.
import { isDeepStrictEqual } from 'node:util'
import { describe, expect, it } from 'vitest'
import { parse as losslessParse } from 'lossless-json'
import { parseLossless, LONG_STRING_MIN_CHARS } from './long-strings'
import { parseKeepingProto } from './safe-parse'
import { losslessParser } from './parsers'
import { parseThroughEngine, readThroughEngine } from './engine-lossless'
import { numbersOf } from './relayout'
import { randomDocument, a50 } from './random-json.test-support'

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
  // Where the engine's way cannot tell the value, the program's next way reads the text.
  ['through the engine', (text) => {
    const read = parseThroughEngine(text)
    if (read) throughEngine++
    return read ? read.value : parseLossless(text)
  }],
  // The same in two steps, the numbers found apart (as a worker finds them, in a copy).
  ['through the engine, in two steps', (text) => {
    const finish = readThroughEngine(text)
    const found = finish && numbersOf(text)
    const read = found && finish({ ...found, at: found.at.slice() })
    if (read) inTwoSteps++
    return read ? read.value : parseLossless(text)
  }],
]
let throughEngine = 0
let inTwoSteps = 0

/** A string value written with every character as a \u escape: the same value, a longer literal. */
const escapedLiteral = (s: string) => '"' + [...s].map((c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')).join('') + '"'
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
    // Repeated keys, broken texts and scalars are left to the other ways; most are read this way.
    expect(throughEngine).toBeGreaterThan(DOCUMENTS / 4)
    expect(inTwoSteps).toBeGreaterThan(DOCUMENTS / 4)
  })
})

describe('the numbers of a text, found for the engine\'s read', () => {
  // A string ends at its first unescaped quote and is a key when a colon follows it: digits, colons
  // and escaped quotes inside strings are not numbers. A wrong find would fall back to the other
  // ways, which hide it: these must be read through the engine.
  const READ: Array<[string, string]> = [
    ['escaped quotes and backslashes at a string\'s end', String.raw`{"q\"1": -2, "s": "a\\", "t\\": [3, "\"4"]}`],
    ['digits and colons inside strings, space before a colon', '{"k" : 1, "v": "x: 1, -2", "w": ["a", 3, "5:"], "x"\t\n: 6}'],
    ['keys that start with a digit or an escape and spell no index', String.raw`{"b": 1, "01": 2, "1a": 3, "4294967295": 4, "\u0031x": 5}`],
    ['numbers after characters beyond ASCII', '{"ключ": 1, "😀": [2, 3.5e-1], "é": {"ü": -0}}'],
  ]
  it.each(READ)('%s', (_what, text) => {
    const read = parseThroughEngine(text)
    expect(read).toBeDefined()
    expect(outcome(() => read!.value, text)).toStrictEqual(outcome((t) => losslessParse(t), text))
  })

  it('leaves a text with a key that spells an index, plain or escaped, to the other ways', () => {
    for (const text of ['{"b": 1, "12": [4]}', String.raw`{"b": 1, "\u0031": 2}`, String.raw`{"b": [{"\u0031\u0032": 2}]}`]) {
      expect(numbersOf(text)).toBeUndefined()
    }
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
