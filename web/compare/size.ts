/** The length of a document's text without writing the text. DOM-free. */
import { LosslessNumber } from 'lossless-json'

/**
 * The length of `JSON.stringify(value, null, indent)` (lossless numbers written as their own
 * text), counted only until it passes `limit`: past that the answer is some number above the
 * limit, reached without walking the rest of the document.
 */
export function textLengthWithin(value: unknown, indent: number | string, limit: number): number {
  const unit = typeof indent === 'number' ? Math.min(10, Math.max(0, Math.floor(indent))) : indent.slice(0, 10).length
  let n = 0
  const visit = (v: unknown, depth: number): void => {
    if (v === null || typeof v !== 'object') {
      n += typeof v === 'string' ? JSON.stringify(v).length : typeof v === 'number' && !Number.isFinite(v) ? 4 : String(v).length
      return
    }
    if (v instanceof LosslessNumber) {
      n += v.value.length
      return
    }
    const items = Array.isArray(v) ? v : null
    const obj = v as Record<string, unknown>
    const names = items ? null : Object.keys(obj)
    const count = items ? items.length : names!.length
    // The brackets and the commas; with an indent, each item and the closing bracket start a new
    // indented line.
    n += 1 + count
    if (count && unit) n += (count + 1) + unit * (count * (depth + 1) + depth)
    if (!count) n += 1
    for (let i = 0; i < count && n <= limit; i++) {
      if (names) n += JSON.stringify(names[i]).length + (unit ? 2 : 1)
      visit(items ? items[i] : obj[names![i]], depth + 1)
    }
  }
  visit(value, 0)
  return n
}
