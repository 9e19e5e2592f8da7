import { afterEach, describe, expect, it, vi } from 'vitest'
import { LS } from './storage'

function stub(getItem: (k: string) => string | null, setItem: (k: string, v: string) => void = () => {}) {
  vi.stubGlobal('localStorage', { getItem, setItem, removeItem: () => {} })
}

afterEach(() => vi.unstubAllGlobals())

describe('LS', () => {
  it.each([
    ['absent', null, 'dflt'],
    ['JSON null', 'null', null],
    ['a JSON value', '{"a":[1]}', { a: [1] }],
    ['not JSON', '{a', 'dflt'],
    ['a bare word', 'en', 'dflt'],
  ])('get of %s', (_label, stored, expected) => {
    stub((k) => (k === 'velmor.k' ? stored : null))
    expect(LS.get('k', 'dflt')).toEqual(expected)
  })

  it('raw answers the text unchanged under the prefix, undefined when absent', () => {
    stub((k) => (k === 'velmor.lang' ? '"en"' : null))
    expect([LS.raw('lang'), LS.raw('other')]).toEqual(['"en"', undefined])
  })

  it('writes under the prefix: JSON through set, text through setRaw', () => {
    const written: Array<[string, string]> = []
    stub(() => null, (k, v) => { written.push([k, v]) })
    expect([LS.set('ui', { a: 'b' }), LS.setRaw('lang', 'en')]).toEqual([true, true])
    expect(written).toEqual([['velmor.ui', '{"a":"b"}'], ['velmor.lang', 'en']])
  })

  it('answers the default or false when the storage throws or is missing', () => {
    stub(() => { throw new Error('SecurityError') }, () => { throw new Error('QuotaExceededError') })
    expect([LS.get('k', 1), LS.raw('k'), LS.set('k', 1), LS.setRaw('k', 'x')]).toEqual([1, undefined, false, false])
    vi.stubGlobal('localStorage', undefined)
    expect([LS.get('k', 2), LS.set('k', 1)]).toEqual([2, false])
    expect(() => LS.remove('k')).not.toThrow()
  })

  it('answers false for a value without a JSON form instead of throwing', () => {
    const written: string[] = []
    stub(() => null, (_k, v) => { written.push(v) })
    const cyclic: Record<string, unknown> = {}
    cyclic.self = cyclic
    expect([LS.set('k', cyclic), LS.set('k', undefined), LS.set('k', 1n)]).toEqual([false, false, false])
    expect(written).toEqual([])
  })
})
