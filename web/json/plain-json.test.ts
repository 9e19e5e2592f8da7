import { LosslessNumber, parse } from 'lossless-json'
import { describe, expect, it } from 'vitest'
import { toPlainJson } from './plain-json'

describe('toPlainJson', () => {
  it('turns safe lossless numbers into numbers and keeps the digits of the others', () => {
    const doc = parse('{"big":12345678901234567890,"safe":9007199254740991,"f":3.5,"long":0.1000000000000000055511151231257827,"arr":[1,{"x":2e400}]}')
    expect(toPlainJson(doc)).toStrictEqual({
      big: '12345678901234567890', safe: 9007199254740991, f: 3.5, long: '0.1000000000000000055511151231257827', arr: [1, { x: '2e400' }],
    })
  })

  it('copies own keys in order, "__proto__" as an own key, and leaves look-alikes of lossless numbers as objects', () => {
    const value = JSON.parse('{"b":1,"__proto__":{"x":1},"a":{"isLosslessNumber":true,"value":"5"}}')
    const plain = toPlainJson(value) as Record<string, unknown>
    expect(JSON.stringify(plain)).toBe('{"b":1,"__proto__":{"x":1},"a":{"isLosslessNumber":true,"value":"5"}}')
    expect(Object.getPrototypeOf(plain)).toBe(Object.prototype)
    expect(plain).not.toBe(value)
  })

  it.each([null, 'text', 5, true, undefined])('returns %j unchanged', (v) => {
    expect(toPlainJson(v)).toBe(v)
  })

  it('converts a lossless number standing alone', () => {
    expect(toPlainJson(new LosslessNumber('42'))).toBe(42)
  })
})
