/** Writing lossless values when a document has an "isLosslessNumber" key of its own.
 *
 * lossless-json recognises its numbers by a truthy `isLosslessNumber` property, so a data object
 * such as {"isLosslessNumber": true} would be written as "[object Object]", which is not JSON.
 * Such documents are written here instead; real numbers are told apart by their class. */
import { LosslessNumber } from 'lossless-json'

/** True when some plain object of the value has an own "isLosslessNumber" member. */
export function hasNumberLookalike(value: unknown): boolean {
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

type Replacer = ((this: unknown, key: string, value: unknown) => unknown) | null | undefined

/** JSON.stringify's layout, with `LosslessNumber`s written as their own text. */
export function stringifyLosslessSafely(value: unknown, replacer?: Replacer, indent?: number | string): string | undefined {
  const gap = typeof indent === 'number' ? ' '.repeat(Math.max(0, Math.min(10, Math.floor(indent))))
    : typeof indent === 'string' ? indent.slice(0, 10) : ''
  const write = (holder: unknown, key: string, raw: unknown, at: string): string | undefined => {
    let v = typeof replacer === 'function' ? replacer.call(holder, key, raw) : raw
    if (v instanceof LosslessNumber) return v.toString()
    if (v !== null && typeof v === 'object' && typeof (v as { toJSON?: unknown }).toJSON === 'function') {
      v = (v as { toJSON: (k: string) => unknown }).toJSON(key)
    }
    if (v === null) return 'null'
    switch (typeof v) {
      case 'string': case 'boolean': return JSON.stringify(v)
      case 'number': return Number.isFinite(v) ? String(v) : 'null'
      case 'bigint': return v.toString()
      case 'object': break
      default: return undefined
    }
    const inner = at + gap
    const open = gap ? '\n' + inner : ''
    const close = gap ? '\n' + at : ''
    const sep = gap ? ',\n' + inner : ','
    if (Array.isArray(v)) {
      if (!v.length) return '[]'
      const items = v.map((item, i) => write(v, String(i), item, inner) ?? 'null')
      return '[' + open + items.join(sep) + close + ']'
    }
    const members: string[] = []
    for (const k of Object.keys(v as object)) {
      const text = write(v, k, (v as Record<string, unknown>)[k], inner)
      if (text !== undefined) members.push(JSON.stringify(k) + (gap ? ': ' : ':') + text)
    }
    return members.length ? '{' + open + members.join(sep) + close + '}' : '{}'
  }
  return write({ '': value }, '', value, '')
}
