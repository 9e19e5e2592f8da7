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
