/** The stored form of one tab (`TabRecord`) and what it says about the tab's survival. DOM-free. */
import { isMode, type Mode } from '../panels/modes'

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

/** The value written to the store for a record. */
export function storedForm(record: TabRecord): Omit<TabRecord, 'text'> & { text?: string | Blob } {
  return storesAsBlob(record.text) ? { ...record, text: new Blob([record.text], { type: 'text/plain;charset=utf-8' }) } : record
}

/** A stored value with its text as a string again (records of every age: text as a string or a
 * `Blob`); a `Blob` that cannot be read fails. */
export async function withTextRead(value: unknown): Promise<unknown> {
  if (!isObject(value) || !(typeof Blob !== 'undefined' && value.text instanceof Blob)) return value
  return { ...value, text: await value.text.text() }
}
