import { collectNestedPaths as csv42Paths, isObject } from 'csv42'
import { describe, expect, it } from 'vitest'
import { collectNestedPaths, flattenPredicate, valueAt } from './paths'

describe('collectNestedPaths', () => {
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
    ['arrays', [{ t: [1, 2] }, { t: [3, , 5, 6] }, { t: { x: 1 } }]],
    ['an empty array, then null', [{ t: [] }, { t: null }, { t: { k: 1 } }]],
    ['rows that are arrays', [[1, 2], [3]]],
  ]
  it.each(cases)('agrees with csv42 on %s', (_what, rows) => {
    for (const [ours, theirs] of [[flattenPredicate(), isObject], [flattenPredicate(true, true), (v: unknown) => typeof v === 'object' && v !== null], [flattenPredicate(false), () => false]] as const) {
      expect(collectNestedPaths(rows, ours)).toEqual(csv42Paths(rows, theirs))
    }
  })

  it('keeps keys named after Object members and never touches a prototype', () => {
    const rows = JSON.parse('[{"constructor":1,"toString":{"x":2},"__proto__":{"polluted":3},"valueOf":null,"hasOwnProperty":4}]')
    expect(collectNestedPaths(rows, flattenPredicate())).toEqual([
      ['constructor'], ['toString', 'x'], ['__proto__', 'polluted'], ['valueOf'], ['hasOwnProperty'],
    ])
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })

  it('spreads an object that has a "constructor" key of its own', () => {
    expect(collectNestedPaths([{ a: { constructor: 1, b: 2 } }], flattenPredicate())).toEqual([['a', 'constructor'], ['a', 'b']])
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
