/** `Settings`, the interface state `ui`, and the hook lists shared by the shell. */
import { LS } from './storage'
import { isMode, type Mode } from './modes'
import { DEFAULT_INDENT_SPACES, indentSpaces, indentText } from './indent'

/** True inside the desktop host; the host's own marker test, shared with the desktop bridge. */
export { isDesktopHost } from './host-detect'

/** The dialog offers 2, 4 and "tab"; a stored number of spaces is taken when it can be written. */
export type Indent = number | 'tab'
export type ParserChoice = 'auto' | 'native' | 'lossless'
export type QueryLang = 'jsonquery' | 'jmespath' | 'jsonpath'

export interface Settings {
  indent: Indent
  /** What the user chose or what was stored; read it through `parserChoice`. */
  parser: ParserChoice | StoredUnknown
  smartWidth: number
  truncate: number
  escUnicode: boolean
  escControl: boolean
  flatten: boolean
  strict: boolean
  /** Handed to the editor as it is: the editor takes its first language for one it lacks. */
  queryLang: QueryLang | StoredUnknown
  [extra: string]: unknown
}

/** A stored value of another kind than the interface writes; carried, read defensively. */
type StoredUnknown = unknown

export interface UiState {
  /** Carried and written back unchanged: nothing in this interface reads or changes it. */
  split: number | StoredUnknown
  /** Carried and written back unchanged: nothing in this interface reads or changes it. */
  panels: string | StoredUnknown
  modes: Record<string, Mode>
  names: Record<string, string>
  active: string
  /** Read through `themeFor`: any stored value counts, whatever its kind. */
  theme?: 'dark' | 'light' | StoredUnknown
  [extra: string]: unknown
}

/** The range the settings dialog offers for the smart format's line width (offered, not enforced). */
export const SMART_WIDTH_MIN_CHARS = 20
export const SMART_WIDTH_MAX_CHARS = 400
/** The range the settings dialog offers for the editor's string truncation (offered, not enforced). */
export const TRUNCATE_MIN_CHARS = 50
export const TRUNCATE_MAX_CHARS = 1_000_000

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  indent: DEFAULT_INDENT_SPACES, parser: 'auto', smartWidth: 80, truncate: 1000, escUnicode: false, escControl: true,
  flatten: true, strict: false, queryLang: 'jsonquery',
})

const BOOLEAN_FIELDS = ['escUnicode', 'escControl', 'flatten', 'strict'] as const

/** A fresh interface state with its defaults; its maps are new objects every time. */
export function defaultUi(): UiState {
  return {
    split: 50, panels: 'both', modes: { left: 'tree', right: 'tree' },
    names: { left: 'document.json', right: 'document.json' }, active: 'left',
  }
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
}

// Stored JSON may hold "__proto__" as an ordinary key; defining it keeps it data, never a prototype.
function put(target: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true })
}

/** Lays the stored object's own fields over a copy of the defaults; a stored value that is not an
 * object (null, a string, an array) counts as nothing stored. */
export function mergeStored<T extends object>(defaults: T, stored: unknown): T {
  const out = { ...defaults } as Record<string, unknown>
  if (isRecord(stored)) for (const k of Object.keys(stored)) put(out, k, stored[k])
  return out as T
}

/**
 * A stored or typed number (a number, or a text holding one): 0, empty or not a number gives
 * `dflt`; any other number is taken as it is.
 */
export function numberOr(v: unknown, dflt: number): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN
  return !Number.isFinite(n) || n === 0 ? dflt : n
}

/** An indentation as stored or chosen: "tab", or a number of spaces that can be written (the
 * default for one that cannot, such as -4 or 1e9: every writer would throw or write another). */
export function indentSetting(v: unknown): Indent {
  return v === 'tab' ? 'tab' : indentSpaces(v)
}

/** `Settings` from a stored value: defaults for missing fields and for unusable numbers, the
 * switches by their truth value; `parser` and `queryLang` stay as stored (their readers take an
 * unknown one as the default), and unknown fields are kept so that they are written back. */
export function normalizeSettings(stored: unknown): Settings {
  const s = mergeStored({ ...DEFAULT_SETTINGS } as Settings, stored)
  const d = DEFAULT_SETTINGS
  s.indent = indentSetting(s.indent)
  s.smartWidth = numberOr(s.smartWidth, d.smartWidth)
  s.truncate = numberOr(s.truncate, d.truncate)
  for (const k of BOOLEAN_FIELDS) s[k] = Boolean(s[k])
  return s
}

/** The parser a choice stands for: anything but "native" and "lossless" behaves as "auto". */
export function parserChoice(choice: unknown): ParserChoice {
  return choice === 'native' || choice === 'lossless' ? choice : 'auto'
}

function stringMap<V extends string>(v: unknown, keep: (x: unknown) => x is V, dflt: Record<string, V>): Record<string, V> {
  if (!isRecord(v)) return dflt
  const out: Record<string, V> = {}
  for (const k of Object.keys(v)) if (keep(v[k])) put(out, k, v[k])
  return out
}

const isString = (x: unknown): x is string => typeof x === 'string'

/** `UiState` from a stored value: defaults for missing fields; `split`, `panels`, `theme` and
 * unknown fields stay as stored whatever their kind. Entries of `modes` and `names` that are not a
 * mode or a name are dropped, as is an `active` that is not a panel id. */
export function normalizeUi(stored: unknown): UiState {
  const d = defaultUi()
  const u = mergeStored(defaultUi(), stored)
  if (typeof u.active !== 'string') u.active = d.active
  u.modes = stringMap(u.modes, isMode, d.modes)
  u.names = stringMap(u.names, isString, d.names)
  return u
}

/** The editor settings, loaded once when the page starts. */
export const Settings: Settings = normalizeSettings(LS.get('settings', {}))
/** The interface state, loaded once when the page starts. */
export const ui: UiState = normalizeUi(LS.get('ui', {}))

/** Stores `Settings`; false when the storage refuses (the live object stays changed for this run). */
export function saveSettings(): boolean {
  return LS.set('settings', Settings)
}

/** Writes `ui`. The tabs keep their own modes and names, so the per-panel modes, names and the
 * active panel always go out as their defaults; false when the storage refuses. */
export function saveUi(): boolean {
  const d = defaultUi()
  return LS.set('ui', { ...ui, modes: d.modes, names: d.names, active: d.active })
}

/** The indentation of formatted text and of the editor: a tab, or a number of spaces that can be
 * written (2 when `Settings.indent`, also as set at run time, gives none). */
export function indentStr(): number | string {
  return indentText(Settings.indent)
}

/** The layouts of the format tools: "format" (indented), "compact" (no whitespace) or "smart"
 * (short containers on one line). */
export type FormatKind = 'format' | 'compact' | 'smart'

/** The settings a layout depends on, as stored: `indent` 2, 4 or "tab"; `smartWidth` a number.
 * The engine reads each defensively. */
export interface LayoutSettings {
  indent: unknown
  smartWidth: unknown
}

/** What a layout of a document reads of `Settings` now. */
export function layoutSettings(): LayoutSettings {
  return { indent: Settings.indent, smartWidth: Settings.smartWidth }
}

/** The length above which the editor truncates strings, read defensively from `Settings`. */
export function truncateChars(): number {
  return numberOr(Settings.truncate, DEFAULT_SETTINGS.truncate)
}
