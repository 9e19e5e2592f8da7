/** Writing lossless values when a document has an "isLosslessNumber" key of its own.
 *
 * lossless-json recognises its numbers by a truthy `isLosslessNumber` property, so a data object
 * such as {"isLosslessNumber": true} would be written as "[object Object]", which is not JSON.
 * Such documents are written here instead; real numbers are told apart by their class. */
import { LosslessNumber } from 'lossless-json'

// Documents read from a text that cannot hold an "isLosslessNumber" key: writing them needs no
// walk through every object to look for one.
const freeOfLookalikes = new WeakSet<object>()

/** Notes that `value`, parsed from `text`, holds no "isLosslessNumber" key when the text cannot
 * spell one: neither the name itself nor a \u escape (the one escape that gives a letter). */
export function noteLookalikesOf(value: unknown, text: string): void {
  if (typeof value === 'object' && value !== null && !freeOfLookalikes.has(value) && !text.includes('isLosslessNumber') &&
    !text.includes('\\u')) {
    freeOfLookalikes.add(value)
  }
}

/** Notes that `value` holds no "isLosslessNumber" key: its text was read and spells none. */
export function noteFreeOfLookalikes(value: object): void {
  freeOfLookalikes.add(value)
}

/** True when some plain object of the value has an own "isLosslessNumber" member. */
export function hasNumberLookalike(value: unknown): boolean {
  if (typeof value === 'object' && value !== null && freeOfLookalikes.has(value)) return false
  const stack: unknown[] = [value]
  while (stack.length) {
    const v = stack.pop()
    if (typeof v !== 'object' || v === null || v instanceof LosslessNumber) continue
    if (Array.isArray(v)) {
      for (const item of v) if (typeof item === 'object' && item !== null) stack.push(item)
      continue
    }
    if (Object.hasOwn(v, 'isLosslessNumber')) return true
    for (const key of Object.keys(v)) {
      const item = (v as Record<string, unknown>)[key]
      if (typeof item === 'object' && item !== null) stack.push(item)
    }
  }
  return false
}

/** The gap JSON.stringify takes from its `indent` argument. */
export function gapOf(indent: number | string | null | undefined): string {
  if (typeof indent === 'number') return ' '.repeat(Math.max(0, Math.min(10, Math.floor(indent))))
  return typeof indent === 'string' ? indent.slice(0, 10) : ''
}

type Replacer = ((this: unknown, key: string, value: unknown) => unknown) | null | undefined

/** How numbers are written: `LosslessNumber`s as their own text, or only the engine's numbers. */
export type NumberKind = 'lossless' | 'plain'

interface OpenFrame {
  value: object
  keys: string[] | null
  index: number
  at: string
  written: number
}

/** JSON.stringify's layout, written without recursion, so a document of any depth can be written;
 * with `numbers` "lossless", `LosslessNumber`s are written as their own text. */
export function stringifyDeep(value: unknown, replacer?: Replacer, indent?: number | string, numbers: NumberKind = 'lossless'): string | undefined {
  const gap = gapOf(indent)
  const out: string[] = []
  const seen = new Set<object>()

  /** The value that is written for a member: after toJSON and the replacer. */
  const resolve = (holder: unknown, key: string, raw: unknown): unknown => {
    let v = raw
    const lossless = numbers === 'lossless' && v instanceof LosslessNumber
    if (!lossless && v !== null && typeof v === 'object' && typeof (v as { toJSON?: unknown }).toJSON === 'function') {
      v = (v as { toJSON: (k: string) => unknown }).toJSON(key)
    }
    return typeof replacer === 'function' ? replacer.call(holder, key, v) : v
  }
  /** The text of a value that is not a container, undefined when it is not written at all. */
  const scalar = (v: unknown): string | undefined => {
    if (v === null) return 'null'
    if (numbers === 'lossless' && v instanceof LosslessNumber) return v.toString()
    switch (typeof v) {
      case 'string': case 'boolean': return JSON.stringify(v)
      case 'number': return Number.isFinite(v) ? String(v) : 'null'
      case 'bigint':
        if (numbers === 'lossless') return v.toString()
        throw new TypeError('Do not know how to serialize a BigInt')
      default: return undefined
    }
  }
  const isContainer = (v: unknown): v is object =>
    v !== null && typeof v === 'object' && !(numbers === 'lossless' && v instanceof LosslessNumber)

  const stack: OpenFrame[] = []
  const open = (v: object, at: string) => {
    if (seen.has(v)) throw new TypeError('Converting circular structure to JSON')
    seen.add(v)
    out.push(Array.isArray(v) ? '[' : '{')
    stack.push({ value: v, keys: Array.isArray(v) ? null : Object.keys(v), index: 0, at, written: 0 })
  }

  const top = resolve({ '': value }, '', value)
  if (!isContainer(top)) return scalar(top)
  open(top, '')
  while (stack.length) {
    const f = stack[stack.length - 1]
    const length = f.keys ? f.keys.length : (f.value as unknown[]).length
    if (f.index >= length) {
      stack.pop()
      seen.delete(f.value)
      if (f.written && gap) out.push('\n' + f.at)
      out.push(f.keys ? '}' : ']')
      continue
    }
    const key = f.keys ? f.keys[f.index] : String(f.index)
    f.index++
    const v = resolve(f.value, key, (f.value as Record<string, unknown>)[key])
    const text = isContainer(v) ? null : scalar(v)
    // An object leaves out a member that is not written; an array writes null in its place.
    if (f.keys && text === undefined) continue
    const inner = f.at + gap
    out.push(f.written ? (gap ? ',\n' + inner : ',') : gap ? '\n' + inner : '')
    f.written++
    if (f.keys) out.push(JSON.stringify(key) + (gap ? ': ' : ':'))
    if (text === null) open(v as object, inner)
    else out.push(text ?? 'null')
  }
  return out.join('')
}

/** JSON.stringify's layout, with `LosslessNumber`s written as their own text. */
export function stringifyLosslessSafely(value: unknown, replacer?: Replacer, indent?: number | string): string | undefined {
  return stringifyDeep(value, replacer, indent, 'lossless')
}
