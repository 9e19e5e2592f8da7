import { describe, expect, it } from 'vitest'
import { parse as losslessParse, stringify as losslessStringify } from 'lossless-json'
import {
  escapedDocument, layoutValue, repairText, smartWidth, unescapeDocument, LayoutTooLongError, type TextParser,
} from './json-tools'
import { indentText } from '../base/indent'
import { losslessParser, nativeParser } from './parsers'

const native: TextParser = { parse: (t) => JSON.parse(t), stringify: (v, r, s) => JSON.stringify(v, r, s) }
const lossless: TextParser = { parse: (t) => losslessParse(t), stringify: (v, r, s) => losslessStringify(v, r, s) }

describe('settings as layouts read them', () => {
  it.each([
    [2, 2], [4, 4], ['tab', '\t'], ['\t', '\t'], [0, 2], ['x', 2], [undefined, 2], [-1, 2],
    [10, 10], [11, 2], [1e9, 2], ['-2', 2], [2.5, 2], [Infinity, 2], [true, 2],
  ])('indent %j -> %j', (setting, indent) => {
    expect(indentText(setting)).toBe(indent)
  })

  it.each([[40, 40], ['120', 120], [0, 80], ['', 80], ['wide', 80], [undefined, 80]])('smart width %j -> %j', (setting, width) => {
    expect(smartWidth(setting)).toBe(width)
  })
})

describe('layoutValue', () => {
  const value = losslessParse('{"id": 12345678901234567890, "list": [1, 2.50]}')

  it.each([
    { kind: 'compact', indent: 2, text: '{"id":12345678901234567890,"list":[1,2.50]}' },
    { kind: 'format', indent: 2, text: '{\n  "id": 12345678901234567890,\n  "list": [\n    1,\n    2.50\n  ]\n}' },
    { kind: 'format', indent: 'tab', text: '{\n\t"id": 12345678901234567890,\n\t"list": [\n\t\t1,\n\t\t2.50\n\t]\n}' },
    { kind: 'anything else', indent: 4, text: '{\n    "id": 12345678901234567890,\n    "list": [\n        1,\n        2.50\n    ]\n}' },
    { kind: 'smart', indent: 2, text: '{"id": 12345678901234567890, "list": [1, 2.50]}' },
  ])('writes $kind with indent $indent keeping number text', ({ kind, indent, text }) => {
    expect(layoutValue(value, kind, lossless, { indent, smartWidth: 0 })).toBe(text)
  })

  it('smart layout follows the width and the tab indent', () => {
    expect(layoutValue({ a: [1, 2], b: 1 }, 'smart', native, { indent: 'tab', smartWidth: 15 }))
      .toBe('{\n\t"a": [1, 2],\n\t"b": 1\n}')
  })
})

describe('escape and unescape', () => {
  it('escapes the compact text as one JSON string', () => {
    const value = JSON.parse('{"q": "say \\"hi\\"\\n", "path": "C:\\\\x", "lone": "\\ud800"}')
    const escaped = escapedDocument(value, native)
    expect(escaped.text).toBe('"{\\"q\\":\\"say \\\\\\"hi\\\\\\"\\\\n\\",\\"path\\":\\"C:\\\\\\\\x\\",\\"lone\\":\\"\\\\ud800\\"}"')
    // The value handed over with the literal is the one the literal spells.
    expect(escaped.value).toBe(JSON.parse(escaped.text))
    expect(JSON.parse(escaped.value)).toEqual(value)
  })

  it('gives the document back pretty-printed after escape then unescape', () => {
    const value = losslessParse('{"n": 12345678901234567890, "s": "ü"}')
    const escaped = losslessParse(escapedDocument(value, lossless).text)
    const outcome = unescapeDocument(escaped, lossless, 'tab')
    expect(outcome).toMatchObject({ kind: 'unescaped', text: '{\n\t"n": 12345678901234567890,\n\t"s": "ü"\n}' })
    // The value handed on with the text is what the text holds, lossless numbers too.
    expect((outcome as { value: unknown }).value).toEqual(losslessParse((outcome as { text: string }).text))
  })

  it.each([
    { what: 'a string holding JSON with a trailing comma', value: '[1, 2,]', outcome: { kind: 'unescaped', text: '[\n  1,\n  2\n]' } },
    { what: 'a string holding cut-off JSON', value: '{"a": ', outcome: { kind: 'unescaped', text: '{\n  "a": null\n}' } },
    { what: 'a string holding a bare word', value: 'hello', outcome: { kind: 'unescaped', text: '"hello"' } },
    { what: 'a number', value: 5, outcome: { kind: 'notString' } },
    { what: 'an object', value: { a: '1' }, outcome: { kind: 'notString' } },
    { what: 'null', value: null, outcome: { kind: 'notString' } },
  ])('unescapes $what', ({ value, outcome }) => {
    const got = unescapeDocument(value, native, 2)
    expect(got).toMatchObject(outcome)
    if (got.kind === 'unescaped') expect(got.value).toEqual(JSON.parse(got.text))
  })

  it('reports the last error when the content cannot be repaired', () => {
    const broken = unescapeDocument('\\', native, 2)
    expect(broken).toMatchObject({ kind: 'invalid' })
    expect((broken as { message: string }).message).not.toBe('')
  })
})

describe('deep documents through the layouts', () => {
  const nest = (pairs: number) => '[{"a":'.repeat(pairs) + '[1.50, "x"]' + '}]'.repeat(pairs)
  // Just past what the engine's own JSON writes (about 4,100 levels here): indented text grows
  // with the square of the depth, so these levels are what the indented layouts can afford.
  const DEEP_PAIRS = 2500
  // Well past what any recursion reaches (a one-line recursive function stops near 15,000
  // frames), and compact text only grows with the depth.
  const DEEPER_PAIRS = 20_000
  const deep = nest(DEEP_PAIRS)

  it('are deeper than the engine writes', () => {
    expect(() => JSON.stringify(JSON.parse(deep))).toThrow(RangeError)
  })

  it.each([
    { kind: 'compact', name: 'native', parser: nativeParser, pairs: DEEPER_PAIRS },
    { kind: 'compact', name: 'lossless', parser: losslessParser, pairs: DEEPER_PAIRS },
    { kind: 'format', name: 'native', parser: nativeParser, pairs: DEEP_PAIRS },
    { kind: 'smart', name: 'lossless', parser: losslessParser, pairs: DEEP_PAIRS },
  ])('are written $kind by the $name parser and read back as the same value', ({ kind, parser, pairs }) => {
    const value = parser.parse(nest(pairs))
    const written = layoutValue(value, kind, parser, { indent: 1, smartWidth: 80 })
    expect(parser.stringify(parser.parse(written))).toBe(parser.stringify(value))
  })

  it('is a valid document for repair, which offers nothing', () => {
    expect(repairText(deep, losslessParser, 2)).toEqual({ kind: 'valid' })
    expect(repairText(deep, nativeParser, 2)).toEqual({ kind: 'valid' })
  })

  it('a layout too long for one string fails with the depth, not the engine\'s words', () => {
    const tooLong: TextParser = { ...native, stringify: () => { throw new RangeError('Invalid string length') } }
    const err = (() => {
      try {
        layoutValue(JSON.parse('[[[1]]]'), 'format', tooLong, { indent: 2, smartWidth: 80 })
      } catch (e) {
        return e
      }
    })()
    expect(err).toBeInstanceOf(LayoutTooLongError)
    expect((err as LayoutTooLongError).depth).toBe(3)
  })
})

describe('repairText', () => {
  it.each([
    { what: 'valid JSON is left to formatting', text: '{"a": 1}', outcome: { kind: 'valid' } },
    { what: 'single quotes and a trailing comma', text: "{'a': 1,}", outcome: { kind: 'repaired', text: '{\n  "a": 1\n}' } },
    { what: 'a missing closing bracket', text: '[1, 2', outcome: { kind: 'repaired', text: '[\n  1,\n  2\n]' } },
  ])('$what', ({ text, outcome }) => {
    const got = repairText(text, native, 2)
    expect(got).toMatchObject(outcome)
    // A repaired text comes with the value it spells, so that it is not parsed again.
    if (got.kind === 'repaired') expect(got.value).toEqual(native.parse(got.text))
  })

  it('keeps big numbers through a repair with the lossless parser', () => {
    const got = repairText('[12345678901234567890,]', lossless, 2)
    expect(got).toMatchObject({ kind: 'repaired', text: '[\n  12345678901234567890\n]' })
    expect(lossless.stringify((got as { value: unknown }).value)).toBe('[12345678901234567890]')
  })

  it('fails with the message of what went wrong', () => {
    const outcome = repairText('\\', native, 2)
    expect(outcome).toMatchObject({ kind: 'failed' })
    expect((outcome as { message: string }).message).not.toBe('')
  })
})
