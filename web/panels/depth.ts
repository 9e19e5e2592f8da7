/** How deep a document nests: in its text, found without parsing it, and in its value. */
import { LosslessNumber } from 'lossless-json'

/** Deeper than this, the editor's tree and table cannot draw a document: their components descend
 * a level at a time and, past some thousand levels, fail in ways that look like a broken document
 * (a "repaired" offer for valid JSON). Such documents are shown in the text view. */
export const TREE_MAX_DEPTH = 1000

/** True when the text's brackets nest deeper than `limit` outside its strings. The scan stops at the
 * first level past the limit; strings are skipped with indexOf, so a text costs little more than
 * one pass over its brackets. */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0
  const n = text.length
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i)
    if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true
    } else if (c === 0x5d || c === 0x7d) depth--
    else if (c === 0x22) {
      // To the closing quote: one not preceded by an odd run of backslashes.
      for (;;) {
        const q = text.indexOf('"', i + 1)
        if (q < 0) return false
        let b = q - 1
        while (text.charCodeAt(b) === 0x5c) b--
        i = q
        if ((q - 1 - b) % 2 === 0) break
      }
    }
  }
  return false
}

/** The number of container levels of a parsed value (0 for a scalar), counted without recursion. */
export function valueDepth(value: unknown): number {
  let deepest = 0
  const stack: Array<[unknown, number]> = [[value, 0]]
  while (stack.length) {
    const [v, d] = stack.pop()!
    if (typeof v !== 'object' || v === null || v instanceof LosslessNumber) continue
    if (d + 1 > deepest) deepest = d + 1
    for (const m of Array.isArray(v) ? v : Object.values(v)) {
      if (typeof m === 'object' && m !== null) stack.push([m, d + 1])
    }
  }
  return deepest
}
