/** Seeded random JSON texts for the lossless parse and layout tests: a document is first made as a
 * value and then written, each string in a spelling of its own, so that one key often meets the
 * same value written another way; some are broken at one place. */
import { LONG_STRING_MIN_CHARS } from './long-strings'

export const a50 = 'a'.repeat(50)

/** A seeded linear congruential generator (its high bits, which are the good ones, pick). */
function random(seed: number): () => number {
  let s = seed >>> 0
  return () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296
}

type Value = { string: string } | { number: string } | { word: string } | { empty: true } | Value[] | { members: [string, Value][] }

const STRINGS = ['', 'a', a50, 'x"y\\z', 'ключ 😀', 'b'.repeat(LONG_STRING_MIN_CHARS + 10), 'at position 1']
const KEYS = ['a', 'b', 'at position 2', a50]
const NUMBERS = ['0', '-0', '1', '1.0', '1.50', '-12e3', '1E+2', '18800000000000000123']
const ODD_NUMBERS = ['.5', 'e5', 'E', '-', '1.', '01', '1e+', '-.5', '.e1']
const WORDS = ['true', 'false', 'null']
const BREAKERS = ['"', ',', ']', '}', ':', '.', 'e', ' ', '\\', '{', '[']

/** The document of `seed`; with `broken` false, never broken. */
export function randomDocument(seed: number, broken = true): string {
  const r = random(seed)
  const pick = <T>(list: readonly T[]): T => list[Math.floor(r() * list.length)]

  const make = (depth: number): Value => {
    const kind = r()
    if (depth > 2 || kind < 0.4) {
      const s = r()
      if (s < 0.4) return { string: pick(STRINGS) }
      if (s < 0.75) return { number: r() < 0.08 ? pick(ODD_NUMBERS) : pick(NUMBERS) }
      if (s < 0.85) return { word: pick(WORDS) }
      return { empty: true }
    }
    if (kind < 0.55) return Array.from({ length: Math.floor(r() * 4) }, () => make(depth + 1))
    const members: [string, Value][] = []
    for (let n = 1 + Math.floor(r() * 3); n > 0; n--) {
      const key = pick(KEYS)
      const earlier = members.find(([k]) => k === key)
      // Half the repeated keys get the value they had before, spelled anew.
      members.push([key, earlier && r() < 0.5 ? earlier[1] : make(depth + 1)])
    }
    return { members }
  }

  const stringText = (s: string) => {
    const escapeShare = pick([0, 0, 0.5, 1])
    // Code unit by code unit: an astral character is escaped as its two halves.
    return '"' + s.split('').map((c) => {
      if (c === '"' || c === '\\' || r() < escapeShare) return '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0')
      return c
    }).join('') + '"'
  }
  const space = () => (r() < 0.2 ? pick([' ', '\n', '\t', '\r\n  ']) : '')
  const write = (v: Value): string => {
    if (Array.isArray(v)) return '[' + v.map((item) => space() + write(item) + space()).join(',') + ']'
    if ('string' in v) return stringText(v.string)
    if ('number' in v) return v.number
    if ('word' in v) return v.word
    if ('empty' in v) return r() < 0.5 ? '[]' : '{}'
    return '{' + v.members.map(([k, item]) => space() + stringText(k) + space() + ':' + space() + write(item)).join(',') + '}'
  }

  let text = space() + write(make(0)) + space()
  // Some documents are broken at one place, for the errors and their positions.
  if (broken && r() < 0.15) {
    const at = Math.floor(r() * (text.length + 1))
    text = text.slice(0, at) + pick(BREAKERS) + text.slice(at + (r() < 0.5 ? 1 : 0))
  }
  return text
}
