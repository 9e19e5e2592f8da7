import { describe, expect, it } from 'vitest'
import diffSequences from 'diff-sequences'
import { LosslessNumber, parse as losslessParse } from 'lossless-json'
import { losslessParser } from '../json/parsers'
import { commonRuns, decimalText, diffJson, pathKey, sameValue, type DiffEntry } from './diff'

const lossless = (text: string) => losslessParse(text)
const entries = (a: unknown, b: unknown) => diffJson(a, b).entries
const e = (type: DiffEntry['type'], left: string[], right: string[]): DiffEntry => ({ type, left, right })

describe('diffJson', () => {
  it.each([
    ['key order', { a: 1, b: { c: [1, 2], d: null } }, { b: { d: null, c: [1, 2] }, a: 1 }],
    ['notation of equal numbers', lossless('[1, 1.0, 100, 0.5, -0, 1e21]'), lossless('[1e0, 1.00, 1e2, 5e-1, 0, 1000000000000000000000]')],
    ['lossless against native numbers', lossless('{"n": 1.50, "big": 1e21}'), { n: 1.5, big: 1e21 }],
    ['whitespace', lossless('{ "a" : [ 1 , 2 ] }'), lossless('{"a":[1,2]}')],
    ['reordered objects inside arrays', [{ x: 1, y: 2 }, { z: 3 }], [{ y: 2, x: 1 }, { z: 3 }]],
    ['an isLosslessNumber key of the data', { isLosslessNumber: true, value: '1' }, { value: '1', isLosslessNumber: true }],
  ])('finds no difference in %s', (_name, a, b) => {
    expect(entries(a, b)).toEqual([])
  })

  it.each([
    ['two scalar roots', 1, 'x', [e('changed', [], [])]],
    ['an object against a string', [{ a: 1 }], ['a'], [e('changed', ['0'], ['0'])]],
    ['a removed key', { o: { a: 1, b: 2 } }, { o: { a: 1 } }, [e('removed', ['o', 'b'], ['o'])]],
    ['an added key', { a: 1 }, { a: 1, b: 2 }, [e('added', [], ['b'])]],
    ['[1, 2] against [3]', [1, 2], [3], [e('changed', ['0'], ['0']), e('removed', ['1'], [])]],
    ['a 20-digit integer against its double', lossless('[12345678901234567890]'), JSON.parse('[12345678901234567890]'),
      [e('changed', ['0'], ['0'])]],
    ['strings that look like separators', ['a', 'b'], ['a,string:b'], [e('changed', ['0'], ['0']), e('removed', ['1'], [])]],
    ['a quoted string against its text', { s: 'a"b' }, { s: 'a\\"b' }, [e('changed', ['s'], ['s'])]],
    ['true against "true"', [true], ['true'], [e('changed', ['0'], ['0'])]],
    ['1 against "1"', [1], ['1'], [e('changed', ['0'], ['0'])]],
    ['equal items in the middle of arrays', lossless('[0, {"a": 1, "b": [1.0]}, 1e2, 0]'), [1, { b: [1], a: 1 }, 100, 1],
      [e('changed', ['0'], ['0']), e('changed', ['3'], ['3'])]],
  ])('%s', (_name, a, b, want) => {
    expect(entries(a, b)).toEqual(want)
  })

  it('gives one "added" for an item inserted at the front of an array of objects', () => {
    const items = Array.from({ length: 50 }, (_, i) => ({ id: i, tags: [i, 'x'] }))
    const res = diffJson(items, [{ id: -1 }, ...structuredClone(items)])
    expect(res.entries).toEqual([e('added', [], ['0'])])
    expect([...res.left]).toEqual([])
    expect([...res.right]).toEqual([['["0"]', 'added']])
  })

  it('orders entries depth first and marks each side', () => {
    const a = { keep: 1, gone: 2, list: [{ id: 1, v: 'a' }, 'same', 9, 8], obj: { x: 1 } }
    const b = { list: [{ id: 1, v: 'b' }, 'same', 7], obj: { x: 2, y: 3 }, keep: 1, fresh: true }
    const res = diffJson(a, b)
    expect(res.entries).toEqual([
      e('removed', ['gone'], []),
      e('changed', ['list', '0', 'v'], ['list', '0', 'v']),
      e('changed', ['list', '2'], ['list', '2']),
      e('removed', ['list', '3'], ['list']),
      e('changed', ['obj', 'x'], ['obj', 'x']),
      e('added', ['obj'], ['obj', 'y']),
      e('added', [], ['fresh']),
    ])
    expect(Object.fromEntries(res.left)).toEqual({
      '["gone"]': 'removed', '["list","0","v"]': 'changed', '["list","2"]': 'changed',
      '["list","3"]': 'removed', '["obj","x"]': 'changed',
    })
    expect(Object.fromEntries(res.right)).toEqual({
      '["list","0","v"]': 'changed', '["list","2"]': 'changed', '["obj","x"]': 'changed',
      '["obj","y"]': 'added', '["fresh"]': 'added',
    })
  })

  it('keeps "__proto__" from the data an ordinary key', () => {
    const a = JSON.parse('{"__proto__": {"x": 1}}')
    const b = JSON.parse('{"__proto__": {"x": 2}}')
    expect(entries(a, b)).toEqual([e('changed', ['__proto__', 'x'], ['__proto__', 'x'])])
    expect(entries(a, {})).toEqual([e('removed', ['__proto__'], [])])
  })
})

describe('documents nested deeper than the engine recurses', () => {
  const DEPTH = 12_000
  const nested = (leaf: string) => '{"a":['.repeat(DEPTH) + leaf + ']}'.repeat(DEPTH)
  const deepPath = Array.from({ length: DEPTH }, () => ['a', '0']).flat()

  it.each([
    ['native', (t: string) => JSON.parse(t)],
    ['lossless', (t: string) => losslessParser.parse(t)],
  ])('compare with the %s parser\'s values: equal ones give nothing, a leaf that differs one entry', (_name, parse) => {
    expect(entries(parse(nested('1.0')), parse(nested('1')))).toEqual([])
    expect(sameValue(parse(nested('1')), parse(nested('1')))).toBe(true)
    expect(entries(parse(nested('1')), parse(nested('2')))).toEqual([e('changed', deepPath, deepPath)])
    expect(sameValue(parse(nested('1')), parse(nested('2')))).toBe(false)
  })
})

describe('sameValue', () => {
  // The same number with zeros after its last digit.
  const padded = (text: string) => text.includes('e') ? text : text.includes('.') ? text + '00' : text + '.000'

  it('compares numbers by value: a double equals its other notations', () => {
    const doubles = [0, 1, -1, 100, 0.5, 1e21, 1e-7, 123.456, -0.000001, 2 ** 53, 5e-324, 1.7976931348623157e308]
    for (const d of doubles) {
      for (const text of [String(d), d.toExponential(), d.toExponential().toUpperCase(), padded(String(d))]) {
        expect(sameValue(new LosslessNumber(text), d), text).toBe(true)
        expect(sameValue([d, 'x'], [new LosslessNumber(text), 'x']), text).toBe(true)
      }
    }
    expect(sameValue(10n ** 21n, 1e21)).toBe(true)
    expect(sameValue(12345678901234567890n, new LosslessNumber('1.2345678901234567890e19'))).toBe(true)
    for (let i = 0; i < 2000; i++) {
      const d = (Math.random() - 0.5) * 10 ** Math.floor(Math.random() * 60 - 30)
      expect(decimalText(d.toExponential())).toBe(String(d))
    }
  })

  it.each([
    ['1000000000000000000000', '1e21', true],
    ['12345678901234567890', '1.2345678901234567890e19', false],
    ['0.100000000000000000001', '1.00000000000000000001e-1', false],
    ['-9007199254740993', '-9.007199254740993e15', false],
  ])('finds %s and %s equal (and equal to the double: %s)', (x, y, asDouble) => {
    expect(sameValue(new LosslessNumber(x), new LosslessNumber(y))).toBe(true)
    expect(sameValue(new LosslessNumber(x), Number(x))).toBe(asDouble)
  })
})

describe('commonRuns', () => {
  const lcsLength = (a: string[], b: string[]) => {
    let n = 0
    diffSequences(a.length, b.length, (i, j) => a[i] === b[j], (count) => { n += count })
    return n
  }

  // Short arrays; long ones that differ in many places (aligned by ids, once the alignment on the
  // items gives up); long ones that differ in a few (aligned on the items).
  it.each([
    ['short arrays', 300, 40, 0],
    ['long arrays that differ throughout', 4, 3000, 0],
    ['long arrays that differ in a few places', 6, 3000, 5],
  ])('finds a longest common subsequence, matching equal items only, in increasing order: %s', (_name, rounds, maxLength, edits) => {
    let seed = 7
    const rnd = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n
    for (let round = 0; round < rounds; round++) {
      const alphabet = 2 + rnd(edits ? 5000 : 12)
      const a = Array.from({ length: rnd(maxLength) }, () => 'k' + rnd(alphabet))
      let b = Array.from({ length: rnd(maxLength) }, () => 'k' + rnd(alphabet))
      if (edits) {
        b = [...a]
        for (let k = 0; k < edits; k++) b.splice(rnd(b.length + 1), rnd(3), ...Array.from({ length: rnd(3) }, () => 'new' + rnd(9)))
      }
      const runs = commonRuns(a, b)
      let total = 0
      let lastA = 0
      let lastB = 0
      for (const [sa, sb, count] of runs) {
        expect(count).toBeGreaterThan(0)
        expect(sa).toBeGreaterThanOrEqual(lastA)
        expect(sb).toBeGreaterThanOrEqual(lastB)
        for (let k = 0; k < count; k++) expect(a[sa + k]).toBe(b[sb + k])
        lastA = sa + count
        lastB = sb + count
        total += count
      }
      expect(total).toBe(lcsLength(a, b))
    }
  })
})

describe('pathKey', () => {
  it('finds the same key for indexes as numbers or text', () => {
    expect(pathKey(['users', 0, 'name'])).toBe('["users","0","name"]')
    expect(pathKey(['users', '0', 'name'])).toBe(pathKey(['users', 0, 'name']))
    expect(pathKey([])).toBe('[]')
  })
})
