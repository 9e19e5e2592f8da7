/** `Settings`, the interface state `ui`, and the hook lists shared by the shell. */
import { LS } from './storage'
import type { Mode } from '../panels/modes'

export type Indent = 2 | 4 | 'tab'
export type ParserChoice = 'auto' | 'native' | 'lossless'
export type QueryLang = 'jsonquery' | 'jmespath' | 'jsonpath'

export interface Settings {
  indent: Indent
  parser: ParserChoice
  smartWidth: number
  truncate: number
  escUnicode: boolean
  escControl: boolean
  flatten: boolean
  strict: boolean
  queryLang: QueryLang
  [extra: string]: unknown
}

export interface UiState {
  split: number
  panels: string
  modes: Record<string, Mode>
  names: Record<string, string>
  active: string
  theme?: 'dark' | 'light' | string
  [extra: string]: unknown
}

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  indent: 2, parser: 'auto', smartWidth: 80, truncate: 1000, escUnicode: false, escControl: true,
  flatten: true, strict: false, queryLang: 'jsonquery',
})

export function defaultUi(): UiState {
  return {
    split: 50, panels: 'both', modes: { left: 'tree', right: 'tree' },
    names: { left: 'document.json', right: 'document.json' }, active: 'left',
  }
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
}

/** Lays the stored fields over the defaults; a stored value that is not an object counts as none. */
export function mergeStored<T extends object>(defaults: T, stored: unknown): T {
  const out = { ...defaults } as Record<string, unknown>
  if (isRecord(stored)) for (const k of Object.keys(stored)) out[k] = stored[k]
  return out as T
}

export const Settings: Settings = mergeStored({ ...DEFAULT_SETTINGS }, LS.get('settings', {}))
export const ui: UiState = mergeStored(defaultUi(), LS.get('ui', {}))
if (!isRecord(ui.modes)) ui.modes = defaultUi().modes
if (!isRecord(ui.names)) ui.names = defaultUi().names
if (typeof ui.active !== 'string') ui.active = 'left'

/** Writes `ui`; the per-panel modes, names and active panel always go out as their defaults. */
export function saveUi(): boolean {
  const d = defaultUi()
  return LS.set('ui', { ...ui, modes: d.modes, names: d.names, active: d.active })
}

/** The indentation of formatted text: a tab, or a number of spaces (2 when unusable). */
export function indentStr(): number | string {
  if (Settings.indent === 'tab') return '\t'
  const n = Number(Settings.indent)
  return n ? n : 2
}

/** Hooks called after a panel's content changes and after a language switch. */
export const appHooks = {
  change: [] as Array<(panel: any) => void>,
  lang: [] as Array<() => void>,
}

/** True inside the desktop host: its page-side bridge or marker is a global of the window. */
export function isDesktopHost(): boolean {
  if (typeof window === 'undefined') return false
  const w = window as unknown as Record<string, unknown>
  return Boolean(w.__VELMOR_HOST__ || w.__velmorHost)
}
