import { describe, expect, it } from 'vitest'
import { LosslessNumber } from 'lossless-json'
import { freeKey, linesFromPaste, pastedDocument, planPaste, type PasteSelection } from './paste-lines'
import { losslessParser, nativeParser } from './parsers'

describe('linesFromPaste', () => {
  const cases: [unknown, string[] | null][] = [
    ['a\nb', ['a', 'b']],
    ['\n  alpha  \r\n\r\n\t beta\n', ['alpha', 'beta']],
    ['1\n2\n3', ['1', '2', '3']],
    ['true\nfalse', ['true', 'false']],
    ['a,\nb', ['a,', 'b']],
    ['"say \\"hi\\""\nplain', ['say "hi"', 'plain']],
    ['"bad \\q"\n"ok"', ['"bad \\q"', 'ok']],
    ['"\n"', ['"', '"']],
    ['\n  one line  \n\n', null],
    [42, null],
    [undefined, null],
    ['[1,\n2', null],
    ['  {"a": 1\n', null],
    ['"a": 1,\n"b": 2', null],
    ['1,\n2,\n', null],
    ['"x",\n"y",  \n', null],
    ['"x"\n,"y"', null],
  ]
  for (const parser of [losslessParser, nativeParser]) {
    it(`tells plain lines from JSON (${parser === losslessParser ? 'lossless' : 'native'} parser)`, () => {
      for (const [text, lines] of cases) expect(linesFromPaste(text, parser), JSON.stringify(text)).toEqual(lines)
    })
  }
})

describe('planPaste and pastedDocument', () => {
  const items = ['x', 'y']
  const paste = (doc: unknown, selection: PasteSelection | undefined) => {
    const plan = planPaste(doc, selection, items)
    return { plan, json: pastedDocument(doc, plan) }
  }
  const sel = (type: string, path?: string[]): PasteSelection => ({ type, path })
  const multi = (anchorPath: string[], focusPath: string[]): PasteSelection => ({ type: 'multi', anchorPath, focusPath })
  const doc = () => ({ a: 1, list: [0, 1, 2, 3, 4, 5], o: {}, n: { items: 1, 'items 1': 2, k: 3 }, s: 'text', big: new LosslessNumber('1') })

  it('places the array by the selection', () => {
    const cases: [string, unknown, PasteSelection | undefined, unknown, string[]][] = [
      ['no selection', doc(), undefined, items, []],
      ['a missing path', doc(), sel('value', ['nope']), items, []],
      ['an array\'s length is no item', doc(), sel('value', ['list', 'length']), items, []],
      ['a path into a lossless number', doc(), sel('value', ['big', 'value']), items, []],
      ['the root value', doc(), sel('value', []), items, []],
      ['a text selection', doc(), { type: 'text' }, items, []],
      ['a value', doc(), sel('value', ['a']), { ...doc(), a: items }, ['a']],
      ['a key', { a: 1, b: 2 }, sel('key', ['a']), { a: items, b: 2 }, ['a']],
      ['inside an array', { list: [1] }, sel('inside', ['list']), { list: ['x', 'y', 1] }, ['list']],
      ['inside an empty root object', {}, sel('inside', []), items, []],
      ['inside an empty nested object', { o: {} }, sel('inside', ['o']), { o: { items } }, ['o', 'items']],
      ['inside an object with items and items 1', { n: { k: 3, items: 1, 'items 1': 2 } }, sel('inside', ['n']),
        { n: { 'items 2': items, k: 3, items: 1, 'items 1': 2 } }, ['n', 'items 2']],
      ['inside a string', doc(), sel('inside', ['s']), items, []],
      ['inside a lossless number', doc(), sel('inside', ['big']), items, []],
      ['after the root', doc(), sel('after', []), items, []],
      ['after an array item', [0, 1, 2], sel('after', ['1']), [0, 1, 'x', 'y', 2], []],
      ['after the last key', { a: 1, b: 2 }, sel('after', ['b']), { a: 1, b: 2, items }, ['items']],
      ['after a middle key', { a: 1, b: 2 }, sel('after', ['a']), { a: 1, items, b: 2 }, ['items']],
      ['after a value inside a string', { s: 'text' }, sel('after', ['s', '0']), items, []],
      ['items 2 to 4 of an array', { list: [0, 1, 2, 3, 4, 5] }, multi(['list', '2'], ['list', '4']), { list: [0, 1, 'x', 'y', 5] }, ['list']],
      ['items 4 to 2 of an array', { list: [0, 1, 2, 3, 4, 5] }, multi(['list', '4'], ['list', '2']), { list: [0, 1, 'x', 'y', 5] }, ['list']],
      ['every item of the root array', [0, 1, 2], multi(['2'], ['0']), items, []],
      ['every item of a nested array', { list: [0, 1] }, multi(['list', '0'], ['list', '1']), { list: items }, ['list']],
      ['a range of keys', { a: 1, b: 2, c: 3, d: 4 }, multi(['c'], ['b']), { a: 1, items, d: 4 }, ['items']],
      ['a range that ends with the last key', { a: 1, items: 2, c: 3 }, multi(['items'], ['c']), { a: 1, items }, ['items']],
      ['a range beside an items key', { items: 1, b: 2 }, multi(['b'], ['b']), { items: 1, 'items 1': items }, ['items 1']],
      ['every key of the root', { a: 1, b: 2 }, multi(['a'], ['b']), items, []],
      ['an empty end of a range', { a: 1 }, multi([], ['a']), items, []],
    ]
    for (const [label, before, selection, after, expand] of cases) {
      const { plan, json } = paste(before, selection)
      expect(json, label).toEqual(after)
      expect(plan.expand, label).toEqual(expand)
      if (after !== items) expect(Object.keys(json as object), label).toEqual(Object.keys(after as object))
    }
    expect(paste(undefined, sel('value', ['a'])).json).toEqual(items)
  })

  it('copies only the containers along the path and keeps "__proto__" a key', () => {
    const before = losslessParser.parse('{"__proto__": {"list": ["old"]}, "other": {"deep": [2]}, "last": 3}') as any
    const { json } = paste(before, sel('inside', ['__proto__', 'list'])) as { json: any }
    expect(Object.keys(json)).toEqual(['__proto__', 'other', 'last'])
    expect(Object.getPrototypeOf(json)).toBe(Object.prototype)
    expect(Object.hasOwn(json, '__proto__')).toBe(true)
    expect(json.__proto__.list).toEqual(["x", "y", "old"])
    expect(json.other).toBe(before.other)
    expect(before.__proto__.list).toEqual(["old"])

    const inserted = paste({ __proto__: null, a: 1 }, sel('after', ['a'])).json as any
    const keyed = paste(losslessParser.parse('{"__proto__": 1, "b": 2}'), multi(['b'], ['b'])).json as any
    expect(Object.keys(inserted)).toEqual(['a', 'items'])
    expect([Object.keys(keyed), Object.hasOwn(keyed, '__proto__')]).toEqual([['__proto__', 'items'], true])
  })

  it('finds a free key', () => {
    expect([freeKey({}), freeKey({ items: 1 }), freeKey({ items: 1, 'items 1': 1, 'items 3': 1 }), freeKey({ rows: 1 }, 'rows')])
      .toEqual(['items', 'items 1', 'items 2', 'rows 1'])
    expect(freeKey(JSON.parse('{"__proto__": 1}'), '__proto__')).toBe('__proto__ 1')
  })
})
