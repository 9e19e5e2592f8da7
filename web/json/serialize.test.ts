import { describe, expect, it } from 'vitest'
import { parse as losslessParse, stringify as losslessStringify } from 'lossless-json'
import type { TextParser } from './json-tools'
import { saveKindOf, serializeContent } from './serialize'

const native: TextParser = { parse: (t) => JSON.parse(t), stringify: (v, r, s) => JSON.stringify(v, r, s) }
const lossless: TextParser = { parse: (t) => losslessParse(t), stringify: (v, r, s) => losslessStringify(v, r, s) }
const settings = { indent: 2, smartWidth: 20 }

describe('saveKindOf', () => {
  it.each([['smart', 'smart'], ['compact', 'compact'], ['formatted', 'formatted'], ['Smart', 'formatted'], [null, 'formatted'], [3, 'formatted']])(
    '%j -> %s', (stored, kind) => {
      expect(saveKindOf(stored)).toBe(kind)
    })
})

describe('serializeContent', () => {
  const text = '{"a": [1, 2, 3], "b": {"c": 12345678901234567890}}'

  it.each([
    { kind: 'formatted', out: '{\n  "a": [\n    1,\n    2,\n    3\n  ],\n  "b": {\n    "c": 12345678901234567890\n  }\n}' },
    { kind: 'compact', out: '{"a":[1,2,3],"b":{"c":12345678901234567890}}' },
    { kind: 'smart', out: '{\n  "a": [1, 2, 3],\n  "b": {\n    "c": 12345678901234567890\n  }\n}' },
    { kind: 'unknown', out: '{\n  "a": [\n    1,\n    2,\n    3\n  ],\n  "b": {\n    "c": 12345678901234567890\n  }\n}' },
  ])('writes text content as $kind with the lossless parser', ({ kind, out }) => {
    expect(serializeContent({ text }, kind, lossless, settings)).toBe(out)
    expect(serializeContent({ json: losslessParse(text) }, kind, lossless, settings)).toBe(out)
  })

  it.each(['formatted', 'smart', 'compact'])('writes a document that does not parse as its raw text (%s)', (kind) => {
    expect(serializeContent({ text: '{"a": 1,,\n' }, kind, native, settings)).toBe('{"a": 1,,\n')
    expect(serializeContent({ text: '' }, kind, native, settings)).toBe('')
  })

  it('writes an empty value as empty text', () => {
    expect(serializeContent({ json: undefined }, 'formatted', native, settings)).toBe('')
  })

  it('keeps "__proto__" as an ordinary key', () => {
    expect(serializeContent({ text: '{"__proto__": {"x": 1}}' }, 'compact', native, settings)).toBe('{"__proto__":{"x":1}}')
  })
})
