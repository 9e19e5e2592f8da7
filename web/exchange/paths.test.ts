import { collectNestedPaths as csv42Paths, isObject } from 'csv42'
import { describe, expect, it } from 'vitest'
import { flattenPredicate, tableColumns, valueAt, type FlattenTest } from './paths'

const pathsOf = (rows: unknown[], test: FlattenTest) => tableColumns(rows, test).map((c) => c.path)

describe('tableColumns', () => {
  // Data without keys that clash with Object's members: the collection must agree with csv42's.
  const cases: [string, unknown[]][] = [
    ['flat rows', [{ a: 1, b: 2 }, { c: 3, a: 4 }]],
    ['index-like keys first, as the engine orders them', [{ b: 1, 2: 1, a: 1 }, { 1: 1, '01': 1, 4294967295: 1 }]],
    ['nested objects and a later leaf', [{ a: { x: 1 } }, { a: 5 }, { b: { y: { z: null } } }]],
    ['a leaf that comes first keeps the column whole', [{ a: 5 }, { a: { x: 1 } }]],
    ['null first, then an object', [{ a: null }, { a: { x: 1 } }]],
    ['only nulls', [{ a: null }, { a: undefined }]],
    ['plain values and objects', [1, { a: 1 }, 'x']],
    ['plain values only', [1, 2]],
    ['empty objects', [{}, { a: {} }]],
    // eslint-disable-next-line no-sparse-arrays -- a hole in an array makes no column
    ['arrays', [{ t: [1, 2] }, { t: [3, , 5, 6] }]],
    ['an empty array, then null', [{ t: [] }, { t: null }]],
    ['rows that are arrays', [[1, 2], [3]]],
  ]
  it.each(cases)('agrees with csv42 on %s', (_what, rows) => {
    for (const [ours, theirs] of [[flattenPredicate(), isObject], [flattenPredicate(true, true), (v: unknown) => typeof v === 'object' && v !== null], [flattenPredicate(false), () => false]] as const) {
      expect(pathsOf(rows, ours)).toEqual(csv42Paths(rows, theirs))
    }
  })

  // Where csv42 would write a value nowhere: its names and order, and a column for that value.
  const objects = flattenPredicate()
  const arrays = flattenPredicate(true, true)
  it.each([
    ['a plain value after a first null, beside nested ones', [{ b: null }, { b: 'x' }, { b: { c: 1 } }], objects,
      [['b'], ['b', 'c']], [[null, undefined], ['x', undefined], [undefined, 1]]],
    ['the same among other columns, in the order first met', [{ a: 1, b: null }, { b: [2], d: true }, { b: { c: 3 } }], objects,
      [['a'], ['b'], ['b', 'c'], ['d']], [[1, null, undefined, undefined], [undefined, [2], undefined, true], [undefined, undefined, 3, undefined]]],
    ['rows that are plain values after a first null', [null, 'x', { a: 1 }], objects,
      [[], ['a']], [[null, undefined], ['x', undefined], [undefined, 1]]],
    ['an array spread after a first null, then a plain value', [{ t: null }, { t: [1] }, { t: 'x' }], arrays,
      [['t'], ['t', '0']], [[null, undefined], [undefined, 1], ['x', undefined]]],
    // eslint-disable-next-line no-sparse-arrays -- a hole in an array makes no column
    ['an object where other rows have an array', [{ t: [1, 2] }, { t: [3, , 5] }, { t: { x: 4, 0: 6 } }], arrays,
      [['t', 0], ['t', 1], ['t', 2], ['t', 'x']], [[1, 2, undefined, undefined], [3, undefined, 5, undefined], [6, undefined, undefined, 4]]],
    ['an object after an empty array and null', [{ t: [] }, { t: null }, { t: { k: 1 } }], arrays,
      [['t', 'k']], [[undefined], [undefined], [1]]],
  ] as const)('writes every value: %s', (_what, rows, test, paths, cells) => {
    const columns = tableColumns(rows as unknown as unknown[], test)
    expect(columns.map((c) => c.path)).toEqual(paths)
    expect(rows.map((row) => columns.map((c) => c.value(row)))).toEqual(cells)
  })

  it('keeps keys named after Object members and never touches a prototype', () => {
    const rows = JSON.parse('[{"constructor":1,"toString":{"x":2},"__proto__":{"polluted":3},"valueOf":null,"hasOwnProperty":4}]')
    expect(pathsOf(rows, flattenPredicate())).toEqual([
      ['constructor'], ['toString', 'x'], ['__proto__', 'polluted'], ['valueOf'], ['hasOwnProperty'],
    ])
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })

  it('spreads an object that has a "constructor" key of its own', () => {
    expect(pathsOf([{ a: { constructor: 1, b: 2 } }], flattenPredicate())).toEqual([['a', 'constructor'], ['a', 'b']])
  })
})

describe('valueAt', () => {
  it.each([
    [{ a: { b: [1, 2] } }, ['a', 'b', 1], 2],
    [{ a: 1 }, [], { a: 1 }],
    [{ a: 1 }, ['a', 'b'], undefined],
    [{}, ['constructor'], undefined],
    [{}, ['__proto__'], undefined],
    ['text', [0], undefined],
    [null, ['a'], undefined],
  ])('%j at %j -> %j', (row, path, value) => {
    expect(valueAt(row, path as (string | number)[])).toEqual(value)
  })
})
