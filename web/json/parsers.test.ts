import { describe, expect, it } from 'vitest'
import { isLosslessNumber, parse as losslessParse } from 'lossless-json'
import { parseKeepingProto } from './safe-parse'
import { stringifyDeep } from './safe-stringify'
import { accepts, parserFor, losesPrecision, losslessParser, nativeParser, watchParser, ENGINE_PARSE_MIN_CHARS, LOSSLESS_MAX_CHARS, PRECISION_SCAN_CHARS } from './parsers'

describe('parserFor', () => {
  it.each([
    ['auto', LOSSLESS_MAX_CHARS, 'lossless'],
    ['auto', LOSSLESS_MAX_CHARS + 1, 'native'],
    ['auto', 0, 'lossless'],
    ['native', 10, 'native'],
    ['lossless', LOSSLESS_MAX_CHARS * 2, 'lossless'],
    ['something else', LOSSLESS_MAX_CHARS + 1, 'native'],
  ] as const)('%s at %d characters -> %s', (setting, length, expected) => {
    expect(parserFor(length, setting)).toBe(expected === 'native' ? nativeParser : losslessParser)
  })
})

describe('losesPrecision', () => {
  it.each([
    ['{"a": 18800000000000000123}', true], // a 20-digit value after a colon and a space
    ['[12345678901234567]', true], // 17 digits
    ['{"s": "x12345678901234567"}', true], // a textual scan: digits inside strings count too
    ['{"a":[1,12345678901234567]}', true],
    // What a double holds, or what the rule leaves to the lossless parser's users.
    ['{"a": -18800000000000000123}', false], // right after a minus sign
    ['12345678901234567890', false], // at the very start of the text
    ['[9007199254740993]', false], // 16 digits
    ['[9999999999999998]', false],
    ['[1234567890123456]', false],
    ['[0.12345678901234567890]', false], // fraction digits
    ['[1e12345678901234567]', false], // exponent digits
    ['[1E+12345678901234567]', false],
    ['{"a": 1.5, "b": [1, 2, 3]}', false],
    ['', false],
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

  it.each([
    ['spelt with escapes', '{"list":[{"isLossless\\u004eumber":true}]}', '{"list":[{"isLosslessNumber":true}]}'],
    ['spelt out', '{"n":1,"x":{"isLosslessNumber":1}}', '{"n":1,"x":{"isLosslessNumber":1}}'],
  ])('writes a parsed document whose key "isLosslessNumber" is %s as an object', (_, text, written) => {
    expect(losslessParser.stringify(losslessParser.parse(text))).toBe(written)
    // So in a document read through the engine.
    const pad = `{"pad":[${'0,'.repeat(ENGINE_PARSE_MIN_CHARS)}0],`
    expect(losslessParser.stringify(losslessParser.parse(pad + text.slice(1)))).toBe(pad + written.slice(1))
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

  it('keeps the value of the text it accepted last, and of a text vouched for, until another is parsed', () => {
    let calls = 0
    const watched = watchParser({ parse: (text: string) => (calls++, nativeParser.parse(text)), stringify: nativeParser.stringify })
    const value = watched.parse('{"a": [1]}')
    expect(watched.known('{"a": [1]}')?.value).toBe(value)
    expect(watched.known('{"a": [2]}')).toBeUndefined()
    const vouched = { a: [2] }
    watched.vouch('{"a":[2]}', vouched)
    expect(watched.known('{"a":[2]}')?.value).toBe(vouched)
    expect(watched.verdict('{"a":[2]}')).toBe(true)
    expect(watched.known('{"a": [1]}')).toBeUndefined()
    // The component's parse of a text vouched for, or accepted last, hands that value over.
    expect(watched.parse('{"a":[2]}')).toBe(vouched)
    // A value may be anything, null too.
    expect(watched.parse('null')).toBeNull()
    expect(watched.known('null')).toEqual({ value: null })
    expect(calls).toBe(2)
  })

  it('answers the parse of the text vouched for or accepted last with its value, until another text is accepted', () => {
    let calls = 0
    const { parse, vouch } = watchParser({ parse: (text: string) => (calls++, nativeParser.parse(text)), stringify: nativeParser.stringify })
    const vouched = { a: [2] }
    vouch('{"a":[2]}', vouched)
    expect(parse('{"a":[2]}')).toBe(vouched)
    expect(calls).toBe(0)
    expect(parse('[1]')).toEqual([1])
    const again = parse('{"a":[2]}')
    expect(again).not.toBe(vouched)
    expect(again).toEqual(vouched)
    expect(parse('{"a":[2]}')).toBe(again)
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

describe('documents nested deeper than the engine recurses', () => {
  const arrays = (depth: number) => '['.repeat(depth) + ']'.repeat(depth)
  const objects = (depth: number) => '{"a":'.repeat(depth) + '1' + '}'.repeat(depth)
  const DEEP = 100_000

  it.each([
    ['arrays', arrays(DEEP)],
    ['objects', objects(DEEP)],
    ['mixed, with members beside the chain', '[{"k":'.repeat(DEEP) + '[1.50,"x",true,null]' + ',"z":0}]'.repeat(DEEP)],
  ])('%s: both parsers read them and write them back unchanged', (_, text) => {
    for (const parser of [nativeParser, losslessParser]) {
      // 1.50 keeps its text only in the lossless parser.
      expect(parser.stringify(parser.parse(text))).toBe(parser === losslessParser ? text : text.replace('1.50', '1.5'))
    }
  })

  it('are written indented as JSON.stringify lays them out', () => {
    // Indented text grows with the square of the depth: a thousand levels already make megabytes.
    const depth = 1000
    const text = '[' + objects(depth) + ',' + arrays(depth) + ',{"e":{},"f":[],"g":"x"}]'
    for (const indent of [2, '\t']) {
      const expected = JSON.stringify(JSON.parse(text), null, indent)
      expect(stringifyDeep(JSON.parse(text), null, indent, 'plain')).toBe(expected)
      expect(stringifyDeep(parseKeepingProto(text), null, indent, 'lossless')).toBe(expected)
    }
  })

  it('are refused for what they are when invalid, not for their depth', () => {
    for (const parser of [nativeParser, losslessParser]) {
      expect(() => parser.parse(arrays(DEEP) + ',')).toThrow(SyntaxError)
      expect(() => parser.parse('['.repeat(DEEP) + ']'.repeat(DEEP - 1))).toThrow(SyntaxError)
    }
  })
})

describe('the parser without recursion', () => {
  it.each([
    '{', '[', '{"a":1', '[1 2]', '{"a":}', '{"a":1,}', '[1,]', '-', '-x', '1.', '1.e', '1e+', '01', '"ab', '"a\\x"',
    '"\\u12g4"', '"\u0001"', '{"a":1,"a":2}', '{"a":[1],"a":[1]}', 'tru', '', ' ', '{"a" 1}', '{1:2}', '[1]x',
    '{"a":1}}', '"\\ud800"', '[1.5e-3, -0, 1E+2, 18800000000000000123]', '[{"a":[]},{}, [[]], "x\\n\\u00e9"]',
  ])('reads %j as lossless-json does, errors included', (text) => {
    const outcome = (parse: (t: string) => unknown) => {
      try {
        return JSON.stringify(parse(text))
      } catch (err) {
        return 'error: ' + (err as Error).message
      }
    }
    expect(outcome(parseKeepingProto)).toBe(outcome((t) => losslessParse(t)))
  })
})
