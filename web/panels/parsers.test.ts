import { afterEach, describe, expect, it } from 'vitest'
import { isLosslessNumber } from 'lossless-json'
import { accepts, chooseParser, losesPrecision, losslessParser, nativeParser, watchParser, LOSSLESS_MAX_CHARS, PRECISION_SCAN_CHARS } from './parsers'
import { Settings } from '../shell/settings'

describe('chooseParser', () => {
  afterEach(() => { Settings.parser = 'auto' })
  it.each([
    ['auto', LOSSLESS_MAX_CHARS, 'lossless'],
    ['auto', LOSSLESS_MAX_CHARS + 1, 'native'],
    ['auto', 0, 'lossless'],
    ['native', 10, 'native'],
    ['lossless', LOSSLESS_MAX_CHARS * 2, 'lossless'],
    ['something else', LOSSLESS_MAX_CHARS + 1, 'native'],
  ] as const)('%s at %d characters -> %s', (setting, length, expected) => {
    Settings.parser = setting as any
    expect(chooseParser(length)).toBe(expected === 'native' ? nativeParser : losslessParser)
  })
})

describe('losesPrecision', () => {
  it.each([
    ['{"a": 18800000000000000123}', true],
    ['{"a": -18800000000000000123}', true],
    ['[9007199254740993]', true], // 16 digits beyond 2^53
    ['[9007199254740992]', false], // 2^53 itself is exact
    ['[-9007199254740993]', true],
    ['[1234567890123456]', false],
    ['12345678901234567890', true], // the document is a bare number
    ['{"s": "x12345678901234567"}', true], // a textual scan: digits inside strings count too
    ['[0.12345678901234567890]', false], // fraction digits
    ['[1e12345678901234567]', false], // exponent digits
    ['{"a": 1.5, "b": [1, 2, 3]}', false],
  ])('%s -> %s', (text, expected) => expect(losesPrecision(text)).toBe(expected))

  it('looks only at the first two million characters', () => {
    const pad = ' '.repeat(PRECISION_SCAN_CHARS)
    expect(losesPrecision(`[${pad}18800000000000000123]`)).toBe(false)
    expect(losesPrecision(`[${pad.slice(30)}18800000000000000123]`)).toBe(true)
  })
})

describe('lossless parser', () => {
  it('keeps a "__proto__" key as an own key, in order, through parse and stringify', () => {
    for (const text of ['{"a":1,"__proto__":{"x":18800000000000000123},"b":[2]}', '{"a":1,"__pro\\u0074o__":{"x":18800000000000000123},"b":[2]}']) {
      const v = losslessParser.parse(text) as Record<string, unknown>
      expect(Object.keys(v)).toEqual(['a', '__proto__', 'b'])
      expect(Object.getPrototypeOf(v)).toBe(Object.prototype)
      expect(losslessParser.stringify(v)).toBe('{"a":1,"__proto__":{"x":18800000000000000123},"b":[2]}')
    }
  })

  it('gives lossless numbers and the same errors for bad input on both paths', () => {
    const v = losslessParser.parse('{"__proto__": 1, "n": 18800000000000000123}') as Record<string, unknown>
    expect(isLosslessNumber(v.n)).toBe(true)
    expect(String(v.n)).toBe('18800000000000000123')
    for (const bad of ['{"__proto__": 1,}', '{"__proto__": 1, "__proto__": 2}', '[1 2]', '{"__proto__": "\u0001"}']) {
      expect(() => losslessParser.parse(bad)).toThrow()
    }
  })

  it('native parse keeps "__proto__" as an own key too', () => {
    const v = nativeParser.parse('{"__proto__":{"x":1}}') as object
    expect(Object.keys(v)).toEqual(['__proto__'])
    expect(nativeParser.stringify(v)).toBe('{"__proto__":{"x":1}}')
  })
})

describe('lossless stringify', () => {
  it('writes a data object with an "isLosslessNumber" key as an object, and numbers verbatim', () => {
    const text = '{"flag":{"isLosslessNumber":true},"n":18800000000000000123,"a":[1.50,{"isLosslessNumber":"x"}],"__proto__":{}}'
    const v = losslessParser.parse(text)
    expect(losslessParser.stringify(v)).toBe(text)
    expect(losslessParser.stringify(v, null, 2)).toBe([
      '{', '  "flag": {', '    "isLosslessNumber": true', '  },', '  "n": 18800000000000000123,', '  "a": [',
      '    1.50,', '    {', '      "isLosslessNumber": "x"', '    }', '  ],', '  "__proto__": {}', '}',
    ].join('\n'))
  })

  it('matches the library on ordinary documents', () => {
    const text = '{"a":[1,2,{"b":null,"c":"x\\ny"}],"d":true,"e":{}, "f":[]}'
    const v = losslessParser.parse(text)
    for (const indent of [undefined, 2, '\t']) {
      expect(losslessParser.stringify(v, null, indent)).toBe(JSON.stringify(JSON.parse(text), null, indent))
    }
  })
})

describe('watchParser and accepts', () => {
  it('answers from what the watched parser last accepted and refused, else by parsing', () => {
    let calls = 0
    const counting = { parse: (text: string) => (calls++, nativeParser.parse(text)), stringify: nativeParser.stringify }
    const watched = watchParser(counting)
    const { parse } = watched // the editor component calls it apart from its object
    expect(() => parse('[1 true]')).toThrow()
    expect(parse('[1, true]')).toEqual([1, true])
    calls = 0
    expect(accepts(watched, '[1 true]')).toBe(false)
    expect(accepts(watched, '[1, true]')).toBe(true)
    expect(calls).toBe(0)
    // A text it has not seen is parsed; a plain parser always parses.
    expect(accepts(watched, '[1,,2]')).toBe(false)
    expect(accepts(counting, '[]')).toBe(true)
    expect(calls).toBe(2)
  })

  it('forgets a verdict that a later parse of the same text overturns', () => {
    let strict = true
    const watched = watchParser({ parse: (text) => (strict ? JSON.parse(text) : 0), stringify: nativeParser.stringify })
    expect(() => watched.parse('[1,]')).toThrow()
    strict = false
    watched.parse('[1,]')
    expect(watched.verdict('[1,]')).toBe(true)
  })
})
