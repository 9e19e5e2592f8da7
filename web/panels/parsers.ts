/** The two `JsonParser`s and the rule that picks one for a document. */
import { parse as losslessParse, stringify as losslessStringify } from 'lossless-json'
import { Settings } from '../shell/settings'
import { mayHoldProtoKey, parseKeepingProto } from './safe-parse'
import { hasNumberLookalike, stringifyLosslessSafely } from './safe-stringify'

export interface JsonParser {
  parse(text: string): unknown
  stringify(value: unknown, replacer?: any, indent?: number | string): string | undefined
}

export const nativeParser: JsonParser = {
  parse: (text) => JSON.parse(text),
  stringify: (value, replacer, indent) => JSON.stringify(value, replacer, indent),
}

export const losslessParser: JsonParser = {
  parse: (text) => (mayHoldProtoKey(text) ? parseKeepingProto(text) : losslessParse(text)),
  stringify: (value, replacer, indent) => hasNumberLookalike(value)
    ? stringifyLosslessSafely(value, replacer, indent)
    : losslessStringify(value, replacer, indent),
}

/** Above this many characters the "auto" setting takes the native parser. */
export const LOSSLESS_MAX_CHARS = 10_485_760

export function chooseParser(length: number): JsonParser {
  if (Settings.parser === 'native') return nativeParser
  if (Settings.parser === 'lossless') return losslessParser
  return length > LOSSLESS_MAX_CHARS ? nativeParser : losslessParser
}

/** The precision scan looks at this many characters from the start. */
export const PRECISION_SCAN_CHARS = 2_000_000

// An integer literal, not part of a fraction or an exponent, with at least 16 digits.
const LONG_INTEGER = /(?:^|[^0-9.eE+])-?(\d{16,})/g
const MAX_EXACT = 2n ** 53n

/** True when the text holds an integer that a double cannot keep exactly (beyond 2^53). */
export function losesPrecision(text: string): boolean {
  const head = text.length > PRECISION_SCAN_CHARS ? text.slice(0, PRECISION_SCAN_CHARS) : text
  LONG_INTEGER.lastIndex = 0
  for (let m = LONG_INTEGER.exec(head); m; m = LONG_INTEGER.exec(head)) {
    const digits = m[1]
    // A run cut off by the end of the scanned head may continue past it.
    if (digits.length >= 17 || BigInt(digits) > MAX_EXACT) return true
  }
  return false
}
