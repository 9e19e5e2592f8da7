import { describe, expect, it } from 'vitest'
import { parse as losslessParse, stringify as losslessStringify } from 'lossless-json'
import { LONG_STRING_MIN_CHARS, parseLossless } from './long-strings'

const long = (unit: string, n = LONG_STRING_MIN_CHARS * 3) => unit.repeat(Math.ceil(n / unit.length))
const plain = long('abc ')
const escaped = long('line\\n \\"quoted\\" tab\\t slash\\/ back\\\\ ')
const unicode = long('Привет \\u00e9\\u20ac 😀 \\ud83d\\ude00 ')
const lone = long('\\udfaa x ')
// Exactly at the bound (quotes included), and one short of it.
const atBound = 'x'.repeat(LONG_STRING_MIN_CHARS - 2)
const belowBound = 'x'.repeat(LONG_STRING_MIN_CHARS - 3)

const ones = Array(100).fill(1).join(', ')

const DOCUMENTS: Array<[string, string]> = [
  ['one long string', `"${plain}"`],
  ['a long string with every escape', `"${escaped}"`],
  ['unicode, astral characters and surrogate escapes', `["${unicode}", "${lone}"]`],
  ['strings at and below the bound', `["${atBound}", "${belowBound}"]`],
  ['numbers beside long strings', `{"big": 12345678901234567890, "s": "${plain}", "f": -1.5e+300, "z": [0, -0, 1e2]}`],
  ['a long key stays a key', `{"${plain}": 1, "b": "${escaped}"}`],
  ['nesting, white space and key order', ` { "2": [ "${plain}" , {"1": "${unicode}"} ] ,\n\t"a" : "${escaped}" , "0": null } `],
  ['the same long string twice', `["${plain}", "${plain}", {"k": "${plain}"}]`],
  ['a duplicate key with equal long values', `{"a": "${plain}", "a": "${plain}"}`],
  ['a string that ends in escaped back slashes', `["${long('a')}\\\\\\\\", "${long('b')}\\\\"]`],
  ['short strings only', '{"a": "b", "c": [true, false, null, 1.50]}'],
  // Read to the escaped quote, the string would seem to go on to the next quote, long enough to be
  // cut out, and a valid document would be refused.
  ['short strings that end in an escaped quote, far from the next string', `["x\\"", ${ones}, "\\"", ${ones}, "y"]`],
]

const INVALID: Array<[string, string]> = [
  ['a duplicate key with different long values', `{"a": "${plain}", "a": "${escaped}"}`],
  ['a missing comma after a long string', `["${plain}" "${escaped}"]`],
  ['a bad escape in a long string', `["${plain}", "${long('a')}\\x"]`],
  ['a control character in a long string', `["${plain}", "${long('a')}\u0001"]`],
  ['an unterminated long string', `["${plain}", "${long('a')}`],
  ['text after the value', `"${plain}" x`],
  ['a bad number after long strings', `["${plain}", -x]`],
  ['a long string as a bad key', `{"${plain}" 1}`],
]

describe('parseLossless gives what lossless-json gives', () => {
  it.each(DOCUMENTS)('%s', (_what, text) => {
    const ours = parseLossless(text)
    const theirs = losslessParse(text)
    expect(ours).toStrictEqual(theirs)
    expect(losslessStringify(ours)).toBe(losslessStringify(theirs))
  })

  it.each(INVALID)('%s: the same error', (_what, text) => {
    let theirs: unknown
    try {
      losslessParse(text)
    } catch (err) {
      theirs = err
    }
    expect(theirs).toBeInstanceOf(SyntaxError)
    expect(() => parseLossless(text)).toThrow(new SyntaxError((theirs as Error).message))
  })

  it('a document that spells a stand-in of its own keeps it', () => {
    const text = `["\\u0000tag:0", "${plain}"]`
    expect(parseLossless(text)).toStrictEqual(losslessParse(text))
  })
})
