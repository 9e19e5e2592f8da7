/** Turning a parsed document into plain JSON values: lossless numbers become numbers where a
 * double keeps them exactly, else their digits as text. */
import { LosslessNumber, isSafeNumber } from 'lossless-json'

/** Sets an own data property, also for the key "__proto__", which plain assignment would take
 * as the object's prototype. */
export function setOwn(target: Record<string, unknown>, key: string, value: unknown): void {
  if (key === '__proto__') Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true })
  else target[key] = value
}

/**
 * The value with every lossless number replaced: by a plain number when it passes the safe-number
 * test, else by its digit text. Arrays and objects are copied (own keys in their order), anything
 * else is returned as it is.
 */
export function toPlainJson(value: unknown): unknown {
  if (value === null || typeof value !== 'object') return value
  // By class, not by lossless-json's duck test: a data object may have an "isLosslessNumber" key.
  if (value instanceof LosslessNumber) return isSafeNumber(value.value) ? Number(value.value) : value.value
  if (Array.isArray(value)) {
    const out = new Array<unknown>(value.length)
    for (let i = 0; i < value.length; i++) out[i] = toPlainJson(value[i])
    return out
  }
  const out: Record<string, unknown> = {}
  for (const key of Object.keys(value)) setOwn(out, key, toPlainJson((value as Record<string, unknown>)[key]))
  return out
}
