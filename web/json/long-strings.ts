/** lossless-json's parse, without its cost on long strings.
 *
 * lossless-json builds every string one character at a time (`result += text[i]`), which grows
 * worse than linearly: a string of 10 million characters takes many seconds. Long string values are
 * therefore cut out of the text before it gets there: each is checked and decoded by the engine's
 * own parser (which accepts exactly the same string syntax) and stands in the text as a short
 * stand-in string, which is swapped back in the parsed value. Everything else, numbers, keys,
 * duplicate keys (their values compared as the strings the stand-ins hold) and every error with its
 * position, is lossless-json's own. */
import { parse as losslessParse, LosslessNumber } from 'lossless-json'
import { deepEqual } from './safe-parse'

/** String values from this many characters on (quotes included) are decoded apart. */
export const LONG_STRING_MIN_CHARS = 256

const BACKSLASH = 0x5c

function isWhitespace(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09
}

/** The index just past the string literal that opens at `start`, or -1 when it does not end. */
function stringEnd(text: string, start: number): number {
  let i = start + 1
  for (;;) {
    const q = text.indexOf('"', i)
    if (q < 0) return -1
    let slashes = 0
    for (let k = q - 1; k > start && text.charCodeAt(k) === BACKSLASH; k--) slashes++
    if (slashes % 2 === 0) return q + 1
    i = q + 1
  }
}

function isKeyAt(text: string, end: number): boolean {
  let i = end
  while (i < text.length && isWhitespace(text.charCodeAt(i))) i++
  return text.charCodeAt(i) === 0x3a
}

interface Cut {
  /** Where the stand-in begins in the new text, and its length there. */
  at: number
  len: number
  /** Where the literal began in the original text, and its length. */
  from: number
  origLen: number
}

function randomTag(): string {
  const bytes = new Uint8Array(8)
  crypto.getRandomValues(bytes)
  return [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('')
}

/** Maps a position in the text with stand-ins back to the original text. */
function originalPosition(cuts: readonly Cut[], pos: number): number {
  let lo = 0
  let hi = cuts.length - 1
  let found = -1
  while (lo <= hi) {
    const mid = (lo + hi) >> 1
    if (cuts[mid].at <= pos) {
      found = mid
      lo = mid + 1
    } else hi = mid - 1
  }
  if (found < 0) return pos
  const c = cuts[found]
  if (pos < c.at + c.len) return c.from
  return pos - (c.at + c.len) + c.from + c.origLen
}

/** The parsed value with the stand-ins swapped back for their strings (in place). */
function swapBack(root: unknown, values: ReadonlyMap<string, string>): unknown {
  const fix = (v: string): string => values.get(v) ?? v
  if (typeof root === 'string') return fix(root)
  const stack: unknown[] = [root]
  while (stack.length) {
    const v = stack.pop()
    if (typeof v !== 'object' || v === null || v instanceof LosslessNumber) continue
    const holder = v as Record<string, unknown>
    for (const key of Array.isArray(v) ? v.keys() : Object.keys(v)) {
      const item = holder[key]
      if (typeof item === 'string') holder[key] = fix(item)
      else if (typeof item === 'object' && item !== null) stack.push(item)
    }
  }
  return root
}

/** lossless-json's `parse` of the text: the same value, the same errors, long strings fast. */
export function parseLossless(text: string): unknown {
  // A document that spells a stand-in itself would need to guess this tag.
  let tag = randomTag()
  while (text.includes(tag)) tag = randomTag()
  const prefix = '\u0000' + tag + ':'
  const standIns = new Map<string, string>()
  const values = new Map<string, string>()
  const cuts: Cut[] = []
  const parts: string[] = []
  let copied = 0
  let outLen = 0
  for (let i = text.indexOf('"'); i >= 0; i = text.indexOf('"', i)) {
    const end = stringEnd(text, i)
    if (end < 0) break
    if (end - i >= LONG_STRING_MIN_CHARS && !isKeyAt(text, end)) {
      const literal = text.slice(i, end)
      let decoded: string | undefined
      try {
        decoded = JSON.parse(literal) as string
      } catch {
        decoded = undefined
      }
      if (decoded !== undefined) {
        let standIn = standIns.get(decoded)
        if (standIn === undefined) {
          standIn = prefix + standIns.size
          standIns.set(decoded, standIn)
          values.set(standIn, decoded)
        }
        const written = JSON.stringify(standIn)
        parts.push(text.slice(copied, i))
        outLen += i - copied
        cuts.push({ at: outLen, len: written.length, from: i, origLen: end - i })
        parts.push(written)
        outLen += written.length
        copied = end
      }
    }
    i = end
  }
  if (!cuts.length) return losslessParse(text)
  parts.push(text.slice(copied))
  let parsed: unknown
  try {
    parsed = losslessParse(parts.join(''), undefined, {
      // The library finds a stand-in unequal to a short spelling of its string; the values are
      // compared as the strings they stand for, and equal ones keep the later, as the library does.
      onDuplicateKey: ({ key, position, oldValue, newValue }) => {
        if (deepEqual(oldValue, newValue, (s) => values.get(s) ?? s)) return newValue
        throw new SyntaxError(`Duplicate key '${key}' encountered at position ${position}`)
      },
    })
  } catch (err) {
    if (err instanceof SyntaxError) {
      // Only the position that ends the message: a key's name quoted before it may spell one too.
      const message = err.message.replace(/at position (\d+)$/, (_m, n: string) => 'at position ' + originalPosition(cuts, Number(n)))
      throw new SyntaxError(message, { cause: err })
    }
    throw err
  }
  return swapBack(parsed, values)
}
