/** The stored form of one tab (`TabRecord`) and what it says about the tab's survival. DOM-free. */
import { isMode, type Mode } from '../base/modes'
import { bytesNestDeeperThan, TREE_MAX_DEPTH } from '../json/depth'

/** Longer texts are never written to the workspace store. */
export const MAX_STORED_TEXT_CHARS = 67_108_864

export interface TabRecord {
  name: string
  path: string | null
  mode: Mode
  dirty: boolean
  schema: unknown
  /** Present only for a tab without path or with unsaved changes, and only within the limit. */
  text?: string
  /** The key the record was stored under before its tab came back under a new id: written with
   * the first record under the new key, so that while the old key is still there (it goes only
   * once this one is stored) the document is known to be that one, not a second. */
  movedFrom?: string
}

/** The panel fields a record is made from. */
export interface RecordSource {
  name: string
  path?: string | null
  mode: Mode
  dirty: boolean
  schema?: unknown
  lastText?: string
}

export interface BuiltRecord {
  record: TabRecord
  /** The text should have been kept but is over the limit. */
  tooBig: boolean
  /** The record brings back what the user sees: its text, or a clean file. */
  keeps: boolean
}

/** Builds the record of a tab as it is at this moment. */
export function buildRecord(src: RecordSource): BuiltRecord {
  const path = src.path ? src.path : null
  const dirty = Boolean(src.dirty)
  const record: TabRecord = { name: src.name, path, mode: src.mode, dirty, schema: src.schema ?? null }
  let tooBig = false
  if (!path || dirty) {
    const text = src.lastText ?? ''
    if (text.length <= MAX_STORED_TEXT_CHARS) record.text = text
    else tooBig = true
  }
  // A changed file whose text is not kept comes back from its file without the changes: not kept.
  const keeps = record.text !== undefined || (path !== null && !dirty)
  return { record, tooBig, keeps }
}

/** A stored record as restore can use it, or null when it is not a record at all. */
export interface RestoredRecord {
  name: string
  path: string | null
  mode: Mode | undefined
  /** Only when the record holds text: a changed tab whose text was not kept comes back clean. */
  dirty: boolean
  schema: unknown
  text: string | undefined
  /** See `TabRecord.movedFrom`; null when absent. */
  movedFrom: string | null
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
}

/** Reads a stored value defensively: wrong field types become their defaults. */
export function readRecord(value: unknown): RestoredRecord | null {
  if (!isObject(value)) return null
  const raw = value.text
  const text = raw === undefined || raw === null ? undefined : typeof raw === 'string' ? raw : String(raw)
  const path = typeof value.path === 'string' && value.path ? value.path : null
  return {
    name: typeof value.name === 'string' ? value.name : '',
    path,
    mode: isMode(value.mode) ? value.mode : undefined,
    dirty: text !== undefined && value.dirty === true,
    schema: isObject(value.schema) ? value.schema : null,
    text,
    movedFrom: typeof value.movedFrom === 'string' ? value.movedFrom : null,
  }
}

/** From this length on a record's text is stored as a `Blob`: the database then takes the text
 * without copying it on the page's thread. */
export const BLOB_TEXT_MIN_CHARS = 1_048_576

/** A text long enough to be copied into the store after the page has painted, and as a `Blob`. */
export function isLongText(text: string | undefined): text is string {
  return text !== undefined && text.length >= BLOB_TEXT_MIN_CHARS
}

/** Whether the text goes to the store as a `Blob`: only long texts, and only those that UTF-8
 * carries unchanged (a lone surrogate would come back as U+FFFD). */
export function storesAsBlob(text: string | undefined): text is string {
  if (!isLongText(text) || typeof Blob === 'undefined') return false
  const wellFormed = (text as { isWellFormed?: () => boolean }).isWellFormed
  return typeof wellFormed === 'function' && wellFormed.call(text)
}

/** A long text is made into its `Blob` this many characters at a time, with a pause between the
 * pieces where the page can get a turn, so that no task copies the whole text. */
export const BLOB_PIECE_CHARS = 262_144

/** The text cut into pieces of at most `size` characters (at least 2), never between the two
 * halves of a surrogate pair, so that each piece is well-formed when the text is. */
export function textPieces(text: string, size = BLOB_PIECE_CHARS): string[] {
  const pieces: string[] = []
  for (let at = 0; at < text.length;) {
    let end = Math.min(text.length, at + size)
    const last = text.charCodeAt(end - 1)
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--
    pieces.push(text.slice(at, end))
    at = end
  }
  return pieces
}

/** The value written to the store for a record. A long text becomes a `Blob` piece by piece, with
 * `pause` awaited between the pieces (it decides when the page gets a turn). */
export async function storedForm(record: TabRecord, pause: () => Promise<void> = async () => {}): Promise<Omit<TabRecord, 'text'> & { text?: string | Blob }> {
  if (!storesAsBlob(record.text)) return record
  const parts: Blob[] = []
  for (const piece of textPieces(record.text)) {
    await pause()
    parts.push(new Blob([piece]))
  }
  return { ...record, text: new Blob(parts, { type: 'text/plain;charset=utf-8' }) }
}

/** A stored value with its text as a string again (records of every age: text as a string or a
 * `Blob`); a `Blob` that cannot be read fails. */
export async function withTextRead(value: unknown, noteDepth?: (tooDeep: boolean) => void): Promise<unknown> {
  if (!isObject(value) || !(typeof Blob !== 'undefined' && value.text instanceof Blob)) return value
  // While its bytes are at hand, how deep it nests is found from them (faster than from the
  // text, see `bytesNestDeeperThan`).
  const bytes = new Uint8Array(await value.text.arrayBuffer())
  noteDepth?.(bytesNestDeeperThan(bytes, TREE_MAX_DEPTH))
  // Every character that was written comes back: a leading U+FEFF is the text's own, not a
  // byte-order mark for the decoder to drop.
  return { ...value, text: new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes) }
}
