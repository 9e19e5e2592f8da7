/** The two `JsonParser`s and the rule that picks one for a document. */
import { stringify as losslessStringify } from 'lossless-json'
import { parserChoice } from '../base/settings'
import { isStackOverflow, mayHoldProtoKey, parseKeepingProto, parseNativeDeep } from './safe-parse'
import { parseLossless } from './long-strings'
import type { JsonParser } from '../base/json-parser'
import { hasNumberLookalike, noteLookalikesOf, stringifyDeep, stringifyLosslessSafely } from './safe-stringify'
import { relayoutText, smartLayoutText, stringifyFrom } from './relayout'
import { parseThroughEngine, readThroughEngine } from './engine-lossless'

export type { JsonParser }

/** A text's value as `parser` read it (or wrote the text from it). */
export interface KnownValue {
  value: unknown
  parser: JsonParser
}

/** Runs the fast path, and the one without recursion when the document is too deep for it. */
function orDeep<T>(fast: () => T, deep: () => T): T {
  try {
    return fast()
  } catch (err) {
    if (isStackOverflow(err)) return deep()
    throw err
  }
}

// The engine's JSON and lossless-json descend a call frame per level; a valid document nested
// deeper than the stack holds is parsed and written by our own code without recursion.
export const nativeParser: JsonParser = {
  parse: (text) => orDeep(() => JSON.parse(text), () => parseNativeDeep(text)),
  stringify: (value, replacer, indent) => orDeep(
    () => JSON.stringify(value, replacer, indent),
    () => stringifyDeep(value, replacer, indent, 'plain')),
  stringifyScalar: JSON.stringify,
}

/** From this many characters on, a valid document is read through the engine's JSON.parse. */
export const ENGINE_PARSE_MIN_CHARS = 16_384

/** lossless-json's parse: the same value and the same errors, however the text is read. */
function parseLosslessly(text: string): unknown {
  const read = text.length >= ENGINE_PARSE_MIN_CHARS ? parseThroughEngine(text) : undefined
  if (read) return read.value
  return mayHoldProtoKey(text) ? parseKeepingProto(text) : orDeep(() => parseLossless(text), () => parseKeepingProto(text))
}

export const losslessParser: JsonParser = {
  parse: (text) => {
    const value = parseLosslessly(text)
    noteLookalikesOf(value, text)
    return value
  },
  stringify: (value, replacer, indent) => hasNumberLookalike(value)
    ? stringifyLosslessSafely(value, replacer, indent)
    : orDeep(() => losslessStringify(value, replacer, indent), () => stringifyLosslessSafely(value, replacer, indent)),
  stringifyScalar: losslessStringify,
  // Every number keeps its text, so the layout of the text the value was read from is its own.
  relayout: relayoutText,
  smartLayout: smartLayoutText,
  parseAwaitingNumbers: (text) => {
    const finish = text.length >= ENGINE_PARSE_MIN_CHARS ? readThroughEngine(text) : undefined
    return finish && ((found) => {
      const read = finish(found)
      if (read) noteLookalikesOf(read.value, text)
      return read
    })
  },
}

/** Above this many characters the "auto" setting takes the native parser. */
export const LOSSLESS_MAX_CHARS = 10_485_760

/** The parser for a document of `length` characters under the parser setting `setting` (as
 * stored: anything but "native" and "lossless" is "auto"). */
export function parserFor(length: number, setting: unknown): JsonParser {
  const choice = parserChoice(setting)
  if (choice === 'native') return nativeParser
  if (choice === 'lossless') return losslessParser
  return length > LOSSLESS_MAX_CHARS ? nativeParser : losslessParser
}

/** The precision scan looks at this many characters from the start. */
export const PRECISION_SCAN_CHARS = 2_000_000

// Seventeen digits in a row are more than a double keeps exactly. A run counts when it follows a
// character that begins neither a fraction, an exponent nor a negative number; a run at the very
// start of the text does not count either.
const LONG_DIGIT_RUN = /[^\d.eE+-]\d{17}/

/** True when the text holds a run of digits too long for a double to keep exactly. */
export function losesPrecision(text: string): boolean {
  const head = text.length > PRECISION_SCAN_CHARS ? text.slice(0, PRECISION_SCAN_CHARS) : text
  return LONG_DIGIT_RUN.test(head)
}

/** A parser that remembers which text it last accepted, with its value, and which it last
 * refused, so that the editor component's own parse of a document can answer whether that
 * document is valid, and what it holds, without parsing it a second time. */
export interface WatchedParser extends JsonParser {
  readonly base: JsonParser
  /** true or false when this very text was parsed last (accepted or refused), else undefined. */
  verdict(text: string): boolean | undefined
  /** The value of the text last accepted, when it is this text; else undefined. The value is the
   * one the component holds too: it is read, never changed. */
  known(text: string): { value: unknown } | undefined
  /** Takes the value as the text's own without parsing it: for a text just written from it. Until
   * another text is accepted, `parse` of this text answers that value. */
  vouch(text: string, value: unknown): void
  /** The text last accepted, when `value` is the very value read from it; else undefined. */
  source(value: unknown): string | undefined
}

export function watchParser(base: JsonParser): WatchedParser {
  let accepted: string | undefined
  let acceptedValue: unknown
  let refused: string | undefined
  const accept = (text: string, value: unknown) => {
    accepted = text
    acceptedValue = value
    if (refused === text) refused = undefined
  }
  return {
    base,
    // The component keeps `parse` apart from its object, so neither function may use `this`.
    // The text accepted last, or vouched for, is not parsed again: the component parses the text
    // a tool wrote (to draw it in the tree or the table, or to check it), and its value is known.
    parse: (text) => {
      if (accepted !== undefined && text === accepted) return acceptedValue
      try {
        const value = base.parse(text)
        accept(text, value)
        return value
      } catch (err) {
        refused = text
        if (accepted === text) {
          accepted = undefined
          acceptedValue = undefined
        }
        throw err
      }
    },
    // The value of the text last accepted is written from that text where the parser can: the
    // component writes the document it was given as text when it shows the text view, and the
    // tools write the document they read.
    stringify: (value, replacer, indent) => replacer == null && accepted !== undefined && value === acceptedValue
      ? stringifyFrom(base, value, indent, accepted)
      : base.stringify(value, replacer, indent),
    stringifyScalar: base.stringifyScalar,
    relayout: base.relayout,
    smartLayout: base.smartLayout,
    verdict: (text) => (text === refused ? false : text === accepted ? true : undefined),
    known: (text) => (accepted !== undefined && text === accepted ? { value: acceptedValue } : undefined),
    vouch: accept,
    source: (value) => (accepted !== undefined && value === acceptedValue ? accepted : undefined),
  }
}

/** Whether the parser takes the text: from what a watched parser saw, else by parsing it. */
export function accepts(parser: JsonParser | WatchedParser, text: string): boolean {
  const known = 'verdict' in parser ? parser.verdict(text) : undefined
  if (known !== undefined) return known
  try {
    parser.parse(text)
    return true
  } catch {
    return false
  }
}
