// The layout written from a text against the lossless parser's own stringify of the value read
// from that text: the same characters, or nothing where the two could differ.
import { describe, expect, it, vi } from 'vitest'
import { readyLayouts, relayoutText, smartLayoutText, stringifyFrom, withUtf8 } from './relayout'
import { smartFormat, smartWidths } from './smart-format'
import { ENGINE_PARSE_MIN_CHARS, losslessParser, watchParser } from './parsers'
import { randomDocument } from './random-json.test-support'
import { bytesNestDeeperThan } from './depth'

const GAPS = ['', '  ', '    ', '\t']

/** What the lossless parser writes for the text's value with `gap`. */
function written(text: string, gap: string): string | undefined {
  return losslessParser.stringify(losslessParser.parse(text), null, gap)
}

describe('relayoutText writes what the value would be written as', () => {
  const CASES: Array<[string, string]> = [
    ['numbers keep their text', '[1.50, 2e3, -0, 1E+2, 18800000000000000123, 0.1e-7]'],
    ['escapes in the engine\'s spelling', String.raw`["\u0041\/\n\u001F\u00e9\"\\", "\b\f\r\t", "\u2028\u007f"]`],
    ['a surrogate pair escaped, and raw', String.raw`{"p": "\ud83d\ude00", "raw": "😀 ключ"}`],
    ['an escaped surrogate half without its partner', String.raw`["\ud800", "x\udc00y", "\ud800\u0041"]`],
    ['empty containers at any depth', '{"a": {}, "b": [], "c": [[], {}], "d": [{ }, [ ]]}'],
    ['every kind of whitespace', '\r\n\t { "a" :\r\n[ 1 ,\t2 ] , "b":true,"c" : null ,"d":false }\n '],
    ['keys that only look like indexes', '{"b": 1, "01": 2, "4294967295": 3, "-1": 4, "1.5": 5, "": 6}'],
    ['an own "__proto__" key', '{"a": 1, "__proto__": {"x": [1]}}'],
    ['an object that looks like a lossless number', '{"isLosslessNumber": true, "value": "1"}'],
    ['a scalar document', '  "just a string"  '],
  ]
  it.each(CASES)('%s', (_what, text) => {
    const value = losslessParser.parse(text)
    for (const gap of GAPS) expect(relayoutText(text, gap, value)).toBe(written(text, gap))
  })

  it('writes nothing where the value\'s own order or keys differ from the text\'s', () => {
    for (const text of [
      // The engine lists index keys first, wherever they stand.
      '{"b": 1, "1": 2}', '{"b": 1, "4294967294": 2}', String.raw`{"b": 1, "\u0031": 2}`,
      // The value holds one of two equal members.
      '{"a": 1, "a": 1}', '[{"x": {"a": [1]}, "x": {"a": [1]}}]',
    ]) {
      expect(relayoutText(text, '  ', losslessParser.parse(text)), text).toBeUndefined()
    }
    // So in a document large enough to be read through the engine: the value is written instead.
    const large = `[${'{"k": 1, "v": "x"}, '.repeat(2000)}{"a": [1], "a": [1]}]`
    expect(large.length).toBeGreaterThan(ENGINE_PARSE_MIN_CHARS)
    const largeValue = losslessParser.parse(large)
    expect(relayoutText(large, '', largeValue)).toBeUndefined()
    expect(stringifyFrom(losslessParser, largeValue, undefined, large)).toBe(large.replace(/ /g, '').replace('"a":[1],"a":[1]', '"a":[1]'))
    // A surrogate half without its partner in the text itself cannot travel as UTF-8.
    const lone = '["a\ud800b"]'
    expect(relayoutText(lone, '  ', losslessParser.parse(lone))).toBeUndefined()
    expect(stringifyFrom(losslessParser, losslessParser.parse(lone), 2, lone)).toBe(written(lone, '  '))
  })

  it('finds a surrogate half without its partner wherever it stands, and lays out U+FFFD itself', () => {
    // The text's UTF-8 is read in steps of 1 MB and words of eight bytes: a half whose three bytes
    // of U+FFFD start at the edge of either is found all the same.
    const step = 1 << 20
    for (const at of [0, 5, 6, step - 4, step - 3, step - 2, step, 2 * step - 1]) {
      const around = (c: string) => `["${'a'.repeat(at)}${c}${'b'.repeat(2 * step - at)}"]`
      for (const half of ['\ud800', '\udfff']) expect(relayoutText(around(half), '', JSON.parse(around(half))), `${at}`).toBeUndefined()
      const plain = around('\ufffd')
      expect(relayoutText(plain, '  ', JSON.parse(plain))).toBe(JSON.stringify(JSON.parse(plain), null, 2))
    }
    // U+FFFD before a half that stands alone, and before a pair.
    for (const [tail, written] of [['\udc00', undefined], ['\ud83d\ude00', '["\ufffd","\ud83d\ude00"]']]) {
      const text = `["\ufffd", "${tail}"]`
      expect(relayoutText(text, '', JSON.parse(text))).toBe(written)
    }
  })

  it('lays out deep nesting, a result longer than twice the text, and text that is not ASCII', () => {
    const depth = 2000
    const deep = '['.repeat(depth) + '1' + ']'.repeat(depth)
    const deepValue = losslessParser.parse(deep)
    const deepText = relayoutText(deep, '  ', deepValue)
    expect(deepText).toBe(written(deep, '  '))
    expect(deepText!.length).toBeGreaterThan(100 * deep.length)
    const cyrillic = JSON.stringify({ ключ: 'значение '.repeat(2000), список: ['один', 'два', 'три'] })
    expect(relayoutText(cyrillic, '\t', losslessParser.parse(cyrillic))).toBe(written(cyrillic, '\t'))
  })

  it('one text after another: a large one read, laid out, then shorter ones, each as on its own', () => {
    // A read through the engine finds the numbers in the module; the layouts that follow find the
    // large text's UTF-8 there still, and the shorter texts are written over what it left.
    const large = JSON.stringify(Array.from({ length: 3000 }, (_, i) => ({ id: i, x: i / 7, name: 'имя ' + i })))
    expect(large.length).toBeGreaterThan(ENGINE_PARSE_MIN_CHARS)
    const texts = [large, large, '{"a": [1.50, "é"], "b": {}}', '[10]', large.slice(0, large.lastIndexOf(',{')) + ']']
    for (const text of texts) {
      const value = losslessParser.parse(text)
      for (const gap of GAPS) expect(relayoutText(text, gap, value)).toBe(written(text, gap))
      const widths = smartWidths({ indent: 2, maxLineLength: 40 })
      expect(smartLayoutText(text, widths, value)).toBe(smartFormat(value, { indent: 2, maxLineLength: 40, stringify: losslessParser.stringifyScalar }))
    }
    // A file's bytes scanned for depth take the place of the text the module held.
    const value = losslessParser.parse(large)
    expect(relayoutText(large, '', value)).toBe(written(large, ''))
    expect(bytesNestDeeperThan(new TextEncoder().encode('[[[' + ' '.repeat(large.length) + ']]]'), 2)).toBe(true)
    expect(relayoutText(large, '  ', value)).toBe(written(large, '  '))
    // The layouts readied between a read and a tool leave the text the module holds as it was.
    const read = losslessParser.parse(large)
    readyLayouts()
    expect(relayoutText(large, '\t', read)).toBe(written(large, '\t'))
  })

  it('on seeded random documents', () => {
    let laidOut = 0
    const mismatches: string[] = []
    for (let seed = 1; seed <= 300; seed++) {
      const text = randomDocument(seed, false)
      let value: unknown
      try {
        value = losslessParser.parse(text)
      } catch {
        continue
      }
      for (const gap of GAPS) {
        const ours = relayoutText(text, gap, value)
        if (ours === undefined) continue
        laidOut++
        if (ours !== written(text, gap)) mismatches.push(`seed ${seed}, gap ${JSON.stringify(gap)}: ${ours.slice(0, 200)}`)
      }
    }
    expect(mismatches.slice(0, 5)).toEqual([])
    // Repeated keys leave some out; most are laid out here.
    expect(laidOut).toBeGreaterThan(300)
  })
})

describe('the watched parser', () => {
  it('writes the value of the text it accepted from that text, any other value as its parser does', () => {
    const relayout = vi.fn(relayoutText)
    const parser = watchParser({ ...losslessParser, relayout })
    const text = '{"n": 1.50, "s": "\\u0041"}'
    const value = parser.parse(text)
    expect(parser.stringify(value, null, 2)).toBe('{\n  "n": 1.50,\n  "s": "A"\n}')
    expect(relayout).toHaveBeenCalledTimes(1)
    expect(parser.source(value)).toBe(text)
    // A copy of that value, or a replacer, is written by the parser's stringify.
    const other = losslessParser.parse(text)
    expect(parser.stringify(other)).toBe('{"n":1.50,"s":"A"}')
    expect(parser.stringify(value, (_k: string, v: unknown) => v)).toBe('{"n":1.50,"s":"A"}')
    expect(relayout).toHaveBeenCalledTimes(1)
    expect(parser.source(other)).toBeUndefined()
  })
})

describe('withUtf8', () => {
  const text = '{"ключ": [1.50, "😀", {"a": null}], "b": "\\u0041"}'
  const value = losslessParser.parse(text)
  const compact = relayoutText(text, '', value)!
  it.each([
    ['indented', () => relayoutText(text, '  ', value)!],
    ['compact', () => relayoutText(text, '', value)!],
    ['a compact text compacted, which is its own result', () => relayoutText(compact, '', losslessParser.parse(compact))!],
    ['smart', () => smartLayoutText(text, smartWidths({ indent: 2, maxLineLength: 20 }), value)!],
  ])('answers the UTF-8 of the text the module wrote: %s', (_what, write) => {
    const { text: written, utf8 } = withUtf8(write)
    expect(written).toBe(write())
    expect(utf8).toEqual(new TextEncoder().encode(written))
  })
  it('answers bytes that later layouts of other texts leave as they are', () => {
    const { text: ours, utf8 } = withUtf8(() => relayoutText(text, '  ', value)!)
    // The same length first (the same place in a memory used again), then one that needs more.
    const sameLength = text.replace('ключ', 'клюя')
    const longer = JSON.stringify(Array.from({ length: 5000 }, (_, i) => ({ i, s: 'x'.repeat(i % 50) })))
    for (const other of [sameLength, longer]) expect(relayoutText(other, '  ', losslessParser.parse(other))).toBe(written(other, '  '))
    expect(utf8).toEqual(new TextEncoder().encode(ours))
  })
  it('answers no UTF-8 for a text the module did not write, nor for one it wrote before', () => {
    relayoutText(text, '  ', value)
    expect(withUtf8(() => 'elsewhere').utf8).toBeUndefined()
    // The module's text, changed on its way out, is another text.
    expect(withUtf8(() => relayoutText(text, '  ', value) + '\n').utf8).toBeUndefined()
  })
})
