/** How deep a document nests: in its text, found without parsing it, and in its value. */
import { LosslessNumber } from 'lossless-json'
import { bytesNestDeeper } from './relayout'

/** Deeper than this, the editor's tree and table cannot draw a document: their components descend
 * a level at a time and, past some thousand levels, fail in ways that look like a broken document
 * (a "repaired" offer for valid JSON). Such documents are shown in the text view. */
export const TREE_MAX_DEPTH = 1000

/** True when the text's brackets nest deeper than `limit` outside its strings. The scan stops at the
 * first level past the limit. It is one plain pass over the characters: most strings of a large
 * document are short keys and values, where calling indexOf for each costs more than stepping over
 * them. `[` and `{` differ from `]` and `}` only in the bit 0x20, so one comparison finds either. */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0
  const n = text.length
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i)
    if (c === 0x22) {
      // To the closing quote, stepping over each escaped character.
      for (i++; i < n; i++) {
        const d = text.charCodeAt(i)
        if (d === 0x22) break
        if (d === 0x5c) i++
      }
    } else if ((c | 0x20) === 0x7b) {
      if (++depth > limit) return true
    } else if ((c | 0x20) === 0x7d) depth--
  }
  return false
}

/** `nestsDeeperThan` over the UTF-8 bytes of a text. Quotes, backslashes and brackets are the same
 * bytes in UTF-8, and no byte of a longer character equals one of them, so the answer is the
 * text's. A file's bytes are scanned several times faster than the text decoded from them: the
 * engine keeps a large decoded text outside its heap, where reading it a character at a time is
 * slow. (The two loops stay apart: one shared through a reader function is slower still.) */
export function bytesNestDeeperThan(bytes: Uint8Array, limit: number): boolean {
  // The layout module reads them faster still, where the engine runs it.
  const byModule = bytesNestDeeper(bytes, limit)
  if (byModule !== undefined) return byModule
  let depth = 0
  const n = bytes.length
  for (let i = 0; i < n; i++) {
    const c = bytes[i]
    if (c === 0x22) {
      for (i++; i < n; i++) {
        const d = bytes[i]
        if (d === 0x22) break
        if (d === 0x5c) i++
      }
    } else if ((c | 0x20) === 0x7b) {
      if (++depth > limit) return true
    } else if ((c | 0x20) === 0x7d) depth--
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
