/** A JSON parser without recursion, for the documents lossless-json or the engine cannot take.
 *
 * lossless-json assigns keys with `object[key] = value`, which turns a "__proto__" key into the
 * object's prototype and loses it; it also descends one call frame per level, so a document
 * nested some thousands deep overflows the stack. Both kinds are parsed here instead: the
 * containers being read are kept on a stack of our own, so any depth that fits in memory parses.
 * Numbers become what `number` makes of their text (lossless-json's `LosslessNumber`s for the
 * lossless parser), and the errors read as lossless-json's, so both paths give interchangeable
 * values and messages. */
import { LosslessNumber } from 'lossless-json'

/** True when the text may hold a "__proto__" key, literally or through \u escapes of its letters. */
export function mayHoldProtoKey(text: string): boolean {
  return text.includes('__proto__') || /\\u00(?:5[fF]|6[fF]|7[024])/.test(text)
}

/** What a parse does with a key that an object already has. */
export type DuplicateKeys =
  /** lossless-json's rule: an error when the two values differ, else the later one. */
  | 'refuse-different'
  /** The engine's rule: the last value wins. */
  | 'last-wins'

export interface IterativeParseOptions {
  number: (text: string) => unknown
  duplicates: DuplicateKeys
}

const LOSSLESS: IterativeParseOptions = {
  number: (text) => new LosslessNumber(text),
  duplicates: 'refuse-different',
}

function isWhitespace(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09
}

const ownValue = (holder: object, key: string): unknown =>
  (Object.hasOwn(holder, key) ? (holder as Record<string, unknown>)[key] : undefined)

/** Whether two parsed values are equal by lossless-json's rule for a repeated key, walked without
 * recursion: two arrays item by item; any other two objects member by member, so [] equals {}, and
 * a lossless number equals an object with its two members. Strings are compared as `text` gives
 * them (for a parse that stands short strings in for long ones). */
export function deepEqual(a: unknown, b: unknown, text: (s: string) => string = (s) => s): boolean {
  const pairs: [unknown, unknown][] = [[a, b]]
  while (pairs.length) {
    const [x, y] = pairs.pop()!
    if (x === y) continue
    if (typeof x === 'string' && typeof y === 'string' && text(x) === text(y)) continue
    if (typeof x !== 'object' || typeof y !== 'object' || x === null || y === null) return false
    if (Array.isArray(x) && Array.isArray(y)) {
      if (x.length !== y.length) return false
      for (let i = 0; i < x.length; i++) pairs.push([x[i], y[i]])
      continue
    }
    // Own members only: an own "__proto__" key must not meet the other side's prototype.
    for (const key of new Set([...Object.keys(x), ...Object.keys(y)])) pairs.push([ownValue(x, key), ownValue(y, key)])
  }
  return true
}

interface OpenContainer {
  value: Record<string, unknown> | unknown[]
  /** The key whose value is being read, for an object; its position for the duplicate error. */
  key?: string
  keyAt?: number
}

/** Parses JSON text with an explicit stack; `options` say how numbers and duplicate keys go. */
export function parseIteratively(text: string, options: IterativeParseOptions = LOSSLESS): unknown {
  let i = 0
  const n = text.length
  const pos = () => `at position ${i}`
  const gotAt = () => `${i < n ? `but got '${text[i]}'` : 'but reached end of input'} ${pos()}`
  const fail = (message: string): never => {
    throw new SyntaxError(message)
  }
  const skip = () => {
    while (i < n && isWhitespace(text.charCodeAt(i))) i++
  }

  const string = (): string => {
    const start = i
    i++
    let plain = true
    while (i < n) {
      const c = text.charCodeAt(i)
      if (c === 0x22) break
      if (c === 0x5c) {
        plain = false
        const e = text[i + 1]
        if (e === 'u') {
          if (!/^[0-9a-fA-F]{4}$/.test(text.slice(i + 2, i + 6))) fail(`Invalid unicode character '${text.slice(i, i + 6)}' ${pos()}`)
          i += 6
          continue
        }
        if (e === undefined || !'"\\/bfnrt'.includes(e)) fail(`Invalid escape character '${text.slice(i, i + 2)}' ${pos()}`)
        i += 2
        continue
      }
      if (c < 0x20) fail(`Invalid character '${text[i]}' ${pos()}`)
      i++
    }
    if (i >= n) fail(`End of string '"' expected ${gotAt()}`)
    i++
    return plain ? text.slice(start + 1, i - 1) : (JSON.parse(text.slice(start, i)) as string)
  }

  const digits = () => {
    while (i < n && text.charCodeAt(i) >= 0x30 && text.charCodeAt(i) <= 0x39) i++
  }
  const expectDigit = (start: number) => {
    const c = text.charCodeAt(i)
    if (!(c >= 0x30 && c <= 0x39)) fail(`Invalid number '${text.slice(start, i)}', expecting a digit ${gotAt()}`)
  }
  // Read as lossless-json reads a number: the integer part may be missing, which only its number
  // check at the end refuses, with its own message.
  const number = (): unknown => {
    const start = i
    if (text.charCodeAt(i) === 0x2d) {
      i++
      expectDigit(start)
    }
    const integer = text.charCodeAt(i) >= 0x30 && text.charCodeAt(i) <= 0x39
    if (text.charCodeAt(i) === 0x30) i++
    else digits()
    if (text.charCodeAt(i) === 0x2e) {
      i++
      expectDigit(start)
      digits()
    }
    if (text[i] === 'e' || text[i] === 'E') {
      i++
      if (text[i] === '-' || text[i] === '+') i++
      expectDigit(start)
      digits()
    }
    if (!integer) throw new Error(`Invalid number (value: "${text.slice(start, i)}")`)
    return options.number(text.slice(start, i))
  }

  const stack: OpenContainer[] = []
  let result: unknown
  let done = false

  /** Puts a finished value into the container on top, or makes it the result. */
  const place = (v: unknown) => {
    const top = stack[stack.length - 1]
    if (!top) {
      result = v
      done = true
      return
    }
    if (Array.isArray(top.value)) {
      top.value.push(v)
      return
    }
    const obj = top.value
    const key = top.key!
    if (options.duplicates === 'refuse-different' && Object.hasOwn(obj, key) && !deepEqual(v, obj[key])) {
      fail(`Duplicate key '${key}' encountered at position ${top.keyAt! + 1}`)
    }
    if (key === '__proto__') Object.defineProperty(obj, key, { value: v, enumerable: true, writable: true, configurable: true })
    else obj[key] = v
  }

  /** Reads a key and its colon in the object on top. */
  const readKey = () => {
    skip()
    if (text.charCodeAt(i) !== 0x22) fail(`Quoted object key expected ${gotAt()}`)
    const top = stack[stack.length - 1]
    top.keyAt = i
    top.key = string()
    skip()
    if (text.charCodeAt(i) !== 0x3a) fail(`Colon ':' expected after property name ${gotAt()}`)
    i++
  }

  // Each turn reads one value; containers open onto the stack and close when their end is read.
  for (;;) {
    skip()
    const c = text.charCodeAt(i)
    if (c === 0x7b) {
      i++
      skip()
      if (text.charCodeAt(i) === 0x7d) {
        i++
        place({})
      } else {
        if (i >= n) fail(`Quoted object key or end of object '}' expected ${gotAt()}`)
        stack.push({ value: {} })
        readKey()
        continue
      }
    } else if (c === 0x5b) {
      i++
      skip()
      if (text.charCodeAt(i) === 0x5d) {
        i++
        place([])
      } else {
        if (i >= n) fail(`Array item or end of array ']' expected ${gotAt()}`)
        stack.push({ value: [] })
        continue
      }
    } else if (c === 0x22) place(string())
    else if (c === 0x2d || (c >= 0x30 && c <= 0x39) || c === 0x2e || c === 0x65 || c === 0x45) place(number())
    else if (text.startsWith('true', i)) {
      i += 4
      place(true)
    } else if (text.startsWith('false', i)) {
      i += 5
      place(false)
    } else if (text.startsWith('null', i)) {
      i += 4
      place(null)
    } else {
      const top = stack[stack.length - 1]
      if (!top) fail(`JSON value expected ${gotAt()}`)
      if (Array.isArray(top.value)) fail(`Array item expected ${gotAt()}`)
      fail(`Object value expected after ':' ${pos()}`)
    }

    // After a value: a comma goes on in its container, an end closes it (and maybe its parents).
    for (;;) {
      if (done) break
      skip()
      const top = stack[stack.length - 1]
      const isArray = Array.isArray(top.value)
      const ch = text.charCodeAt(i)
      if (ch === 0x2c) {
        i++
        if (!isArray) readKey()
        break
      }
      if (ch === (isArray ? 0x5d : 0x7d)) {
        i++
        stack.pop()
        place(top.value)
        continue
      }
      if (i >= n) {
        fail(isArray ? `Array item or end of array ']' expected ${gotAt()}` : `Quoted object key or end of object '}' expected ${gotAt()}`)
      }
      fail(`Comma ',' expected after value ${gotAt()}`)
    }
    if (done) break
  }
  skip()
  if (i < n) fail(`Expected end of input ${gotAt()}`)
  return result
}

/** The lossless parse of a text that may hold "__proto__" keys: kept as ordinary own keys. */
export function parseKeepingProto(text: string): unknown {
  return parseIteratively(text, LOSSLESS)
}

/** The engine's parse, for a text nested deeper than the engine's own parser takes. */
export function parseNativeDeep(text: string): unknown {
  return parseIteratively(text, { number: Number, duplicates: 'last-wins' })
}

/** True for the error an engine throws when its stack runs out (V8 and JavaScriptCore say "Maximum
 * call stack size exceeded", Gecko "too much recursion"); not for other range errors. */
export function isStackOverflow(err: unknown): boolean {
  return err instanceof Error && /call stack size|too much recursion/i.test(err.message)
}
