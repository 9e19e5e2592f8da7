/** A lossless JSON parser that keeps a "__proto__" key as an ordinary own property.
 *
 * lossless-json assigns keys with `object[key] = value`, which turns a "__proto__" key into the
 * object's prototype and loses it. Documents that may spell that key are parsed here instead;
 * numbers become the same `LosslessNumber`s, so both paths give interchangeable values. */
import { LosslessNumber } from 'lossless-json'

/** True when the text may hold a "__proto__" key, literally or through \u escapes of its letters. */
export function mayHoldProtoKey(text: string): boolean {
  return text.includes('__proto__') || /\\u00(?:5[fF]|6[fF]|7[024])/.test(text)
}

const WS = new Set([0x20, 0x0a, 0x0d, 0x09])

export function parseKeepingProto(text: string): unknown {
  let i = 0
  const fail = (what: string): never => {
    const got = i < text.length ? `'${text[i]}'` : 'end of input'
    throw new SyntaxError(`${what} but got ${got} at position ${i}`)
  }
  const skip = () => {
    while (i < text.length && WS.has(text.charCodeAt(i))) i++
  }
  const value = (): unknown => {
    skip()
    const c = text[i]
    if (c === '{') return object()
    if (c === '[') return array()
    if (c === '"') return string()
    if (c === '-' || (c >= '0' && c <= '9')) return number()
    for (const [word, v] of [['true', true], ['false', false], ['null', null]] as const) {
      if (text.startsWith(word, i)) {
        i += word.length
        return v
      }
    }
    return fail('JSON value expected')
  }
  const object = () => {
    i++
    const out: Record<string, unknown> = {}
    skip()
    if (text[i] === '}') {
      i++
      return out
    }
    for (;;) {
      skip()
      if (text[i] !== '"') fail('Quoted object key expected')
      const keyAt = i
      const key = string()
      skip()
      if (text[i] !== ':') fail("Colon ':' expected after property name")
      i++
      const v = value()
      if (Object.hasOwn(out, key)) {
        i = keyAt
        throw new SyntaxError(`Duplicate key '${key}' encountered at position ${keyAt}`)
      }
      if (key === '__proto__') Object.defineProperty(out, key, { value: v, enumerable: true, writable: true, configurable: true })
      else out[key] = v
      skip()
      if (text[i] === ',') {
        i++
        continue
      }
      if (text[i] === '}') {
        i++
        return out
      }
      fail("Comma ',' expected after value")
    }
  }
  const array = () => {
    i++
    const out: unknown[] = []
    skip()
    if (text[i] === ']') {
      i++
      return out
    }
    for (;;) {
      out.push(value())
      skip()
      if (text[i] === ',') {
        i++
        continue
      }
      if (text[i] === ']') {
        i++
        return out
      }
      fail("Comma ',' expected after value")
    }
  }
  const string = (): string => {
    const start = i
    i++
    let plain = true
    while (i < text.length) {
      const c = text.charCodeAt(i)
      if (c === 0x22) break
      if (c === 0x5c) {
        plain = false
        i += 2
        continue
      }
      if (c < 0x20) fail('Invalid character in string')
      i++
    }
    if (i >= text.length) fail("End of string '\"' expected")
    i++
    const raw = text.slice(start, i)
    return plain ? raw.slice(1, -1) : (JSON.parse(raw) as string)
  }
  const number = () => {
    const m = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/.exec(text.slice(i, i + 4096))
    if (!m) return fail('Invalid number')
    i += m[0].length
    return new LosslessNumber(m[0])
  }
  const v = value()
  skip()
  if (i < text.length) fail('Expected end of input')
  return v
}
