/** The document tools that need neither the page nor the editor: layouts, repair, escape and
 * unescape. The panel tools call these and turn their outcomes into edits and toasts. */
import { jsonrepair } from 'jsonrepair'
import type { FormatKind, LayoutSettings } from '../base/settings'
import { indentText } from '../base/indent'
import { DEFAULT_SMART_WIDTH_CHARS, smartFormat, smartWidths } from './smart-format'
import { t } from '../i18n/i18n'
import { valueDepth } from './depth'
import { isStackOverflow } from './safe-parse'
import { holdsEveryKey, isContainer, stringifyFrom } from './relayout'
import { layoutAway, LAYOUT_AWAY_MIN_CHARS } from './layout-away'
import { gapOf } from './safe-stringify'
import type { JsonParser } from '../base/json-parser'

/** The part of a document parser these tools use; `stringify` is called unbound. */
export interface TextParser {
  parse(text: string): unknown
  stringify(value: unknown, replacer?: null, indent?: number | string): string | undefined
  /** The library stringify that `stringify` comes down to for a value that is not a container:
   * the smart layout recognises the engine's and lossless-json's, and then writes strings, numbers,
   * booleans and null itself rather than calling a stringify for each. */
  readonly stringifyScalar?: (value: unknown) => string | undefined
  /** See `JsonParser`: a layout of the text a value was read from, and that text. */
  readonly relayout?: JsonParser['relayout']
  readonly smartLayout?: JsonParser['smartLayout']
  readonly source?: JsonParser['source']
  readonly parseAwaitingNumbers?: JsonParser['parseAwaitingNumbers']
}

export type { FormatKind }

export type { LayoutSettings }

/** The smart format's width from the setting: 80 when it is 0 or not a number. */
export function smartWidth(setting: unknown): number {
  const n = Number(setting)
  return n ? n : DEFAULT_SMART_WIDTH_CHARS
}

/** A layout whose text is longer than the engine can hold in one string. Indented text grows with
 * the square of the nesting, so this is what a very deep document meets first: `depth` says how
 * deep it is, for the message. */
export class LayoutTooLongError extends Error {
  constructor(readonly depth: number) {
    super(t('toast.tooDeep', { depth }))
    this.name = 'LayoutTooLongError'
  }
}

/** The text of a value in a layout; any kind other than "compact" and "smart" is indented. `source`
 * is the text the value was read from, when the caller has it. Throws a `LayoutTooLongError` when
 * that text cannot be held. */
export function layoutValue(value: unknown, kind: string, parser: TextParser, settings: LayoutSettings, source?: string): string {
  try {
    return layoutValueUnchecked(value, kind, parser, settings, source)
  } catch (err) {
    // The engine's "Invalid string length": the parsers write any depth without recursion.
    if (err instanceof RangeError && !isStackOverflow(err)) throw new LayoutTooLongError(valueDepth(value))
    throw err
  }
}

function smartOptions(parser: TextParser, settings: LayoutSettings) {
  return {
    indent: settings.indent as number | string,
    maxLineLength: smartWidth(settings.smartWidth),
    // The parsers' `stringify` wraps the library's for deep documents and look-alike numbers,
    // neither of which a scalar is; smartFormat knows only the library's own by identity.
    stringify: parser.stringifyScalar ?? parser.stringify,
  }
}

function layoutValueUnchecked(value: unknown, kind: string, parser: TextParser, settings: LayoutSettings, source?: string): string {
  let text: string | undefined
  if (kind === 'compact') text = stringifyFrom(parser, value, undefined, source)
  else if (kind === 'smart') {
    const options = smartOptions(parser, settings)
    const from = source ?? parser.source?.(value)
    const laidOut = from !== undefined && parser.smartLayout && isContainer(value)
      ? parser.smartLayout(from, smartWidths(options), value) : undefined
    text = laidOut ?? smartFormat(value, options)
  } else text = stringifyFrom(parser, value, indentText(settings.indent), source)
  return text ?? ''
}

/** The document as one JSON string literal holding its compact text (`text`), and the value of
 * that literal (`value`: the compact text itself), so that nothing parses the literal to learn it. */
export function escapedDocument(value: unknown, parser: TextParser): { text: string; value: string } {
  const compact = parser.stringify(value) ?? ''
  // JSON.stringify escapes quotes, backslashes, control characters and lone surrogate halves.
  return { text: JSON.stringify(compact), value: compact }
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err)
}

export type UnescapeOutcome =
  /** `value` is what `text` holds, as the parser reads it. */
  | { kind: 'unescaped'; text: string; value: unknown }
  | { kind: 'notString' }
  | { kind: 'invalid'; message: string }

/** The JSON held in a string document, indented; its content is repaired when it does not parse. */
export function unescapeDocument(value: unknown, parser: TextParser, indent: unknown): UnescapeOutcome {
  if (typeof value !== 'string') return { kind: 'notString' }
  const read = readString(value, parser)
  return 'kind' in read ? read : { kind: 'unescaped', text: stringifyFrom(parser, read.inner, indentText(indent), read.source) ?? '', value: read.inner }
}

/**
 * `unescapeDocument`, with the layout of a long string's JSON made away from the page's thread
 * while the engine reads the JSON here; the worker also finds where its numbers stand, which the
 * lossless read needs next. Undefined where it is all done here (call `unescapeDocument`).
 */
export function unescapeDocumentAway(value: unknown, parser: TextParser, indent: unknown): Promise<UnescapeOutcome> | undefined {
  if (typeof value !== 'string' || value.length < LAYOUT_AWAY_MIN_CHARS || !parser.relayout) return undefined
  const away = layoutAway(value, { gap: gapOf(indentText(indent)) })
  if (!away) return undefined
  const finish = parser.parseAwaitingNumbers?.(value)
  // A text the first read refuses is read (or repaired) as it always is.
  const early = finish ? undefined : readString(value, parser)
  if (early && 'kind' in early) return Promise.resolve(early)
  // The numbers come before the layout is done: the value is made while it is finished.
  const read = away.found.then((found) => {
    const twoStep = finish && found ? finish(found) : undefined
    return early ?? (twoStep ? { inner: twoStep.value, source: value } : readString(value, parser))
  })
  return Promise.all([read, away.laidOut]).then(([got, laidOut]): UnescapeOutcome => {
    if ('kind' in got) return got
    const { inner, source } = got
    // A repaired string's JSON is another text than the one laid out.
    const text = laidOut !== undefined && source === value && isContainer(inner) && holdsEveryKey(inner, laidOut.keys)
      ? laidOut.text
      : stringifyFrom(parser, inner, indentText(indent), source) ?? ''
    return { kind: 'unescaped', text, value: inner }
  })
}

/** The value of the JSON a string holds, with the text it was read from: the string, or the string
 * repaired when it does not parse. */
function readString(value: string, parser: TextParser): { inner: unknown; source: string } | { kind: 'invalid'; message: string } {
  try {
    return { inner: parser.parse(value), source: value }
  } catch {
    try {
      const source = jsonrepair(value)
      return { inner: parser.parse(source), source }
    } catch (err) {
      return { kind: 'invalid', message: messageOf(err) }
    }
  }
}

export type RepairOutcome =
  | { kind: 'valid' }
  | { kind: 'repaired'; text: string; value: unknown }
  | { kind: 'failed'; message: string }

/** Repairs a document's text; a text that already parses is "valid" and left to formatting. A
 * repaired text comes with the value it was written from. */
export function repairText(text: string, parser: TextParser, indent: unknown): RepairOutcome {
  try {
    parser.parse(text)
    return { kind: 'valid' }
  } catch {
    // Not valid: repaired below.
  }
  try {
    const repaired = jsonrepair(text)
    const value = parser.parse(repaired)
    return { kind: 'repaired', text: stringifyFrom(parser, value, indentText(indent), repaired) ?? '', value }
  } catch (err) {
    return { kind: 'failed', message: messageOf(err) }
  }
}
