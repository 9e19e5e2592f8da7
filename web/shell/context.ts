/** The two context objects through which start-up hands the shell's functions to the lazily
 * loaded tab workspace and desktop bridge. */
import type { Panel } from '../panels/panel'
import type { Mode } from '../panels/modes'
import type { UiState } from './settings'
import type { h as H } from './dom'
import type { toast as Toast } from './toast'
import type { openModal as OpenModal } from './modal'
import type { showDropdown as ShowDropdown } from './dropdown'
import type { icons as Icons } from './icons'
import type { JsonParser } from '../panels/parsers'

export interface TabsApi {
  restore(opts: { legacy: LegacyDoc[] }): Promise<void>
  render(): void
  persist(panel: Panel, text: string): boolean
  changed(panel: Panel): void
  flush(): Promise<unknown> | void
  current(): string | undefined
  openFile?(...args: any[]): unknown
  openDoc?(...args: any[]): unknown
  confirmQuit?(...args: any[]): Promise<boolean>
  focusAt?(...args: any[]): unknown
  [op: string]: unknown
}

export interface LegacyDoc {
  text: string
  name: string
  mode: Mode
  dirty: false
}

export interface DesktopApi {
  open(...args: any[]): unknown
  save(...args: any[]): unknown
  saveAs(...args: any[]): unknown
  readText(path: string): Promise<string>
  reveal(path: string): unknown
  updateTitle(): void
  about(): unknown
  checkUpdates(...args: any[]): unknown
}

export interface AppContext {
  panels: Record<string, Panel>
  ui: UiState
  h: typeof H
  t: (key: string, values?: Record<string, string | number>) => string
  toast: typeof Toast
  icons: typeof Icons
  MODES: readonly Mode[]
  buildPanel(id: string): Panel
  createEditorFor(panel: Panel, text: string): void
  setText(panel: Panel, text: string, opts?: { name?: string; mode?: string; path?: string }): void
  setActive(id: string): void
  setMode(panel: Panel, mode: Mode): void
  getText(panel: Panel, indent?: number | string): string
  getJSON(panel: Panel): unknown
  serialize(panel: Panel, kind?: string): string
  quickSave(panel: Panel): Promise<boolean>
  openModal: typeof OpenModal
  showDropdown: typeof ShowDropdown
  closeDropdown(): void
  applySchema(panel: Panel, spec: unknown, opts?: { quiet?: boolean }): Promise<void>
  updateNameEl(panel: Panel): void
  onEditorChange(panel: Panel, content: unknown, status?: { contentErrors?: unknown }): void
  toggleCompare(on?: boolean): void
  activePanel(): Panel | undefined
  indentStr(): number | string
  flushAutosave(): void
  forgetPanel(id: string): void
  copyText(text: string, message?: string): Promise<void>
  desktop(): DesktopApi | null
  transformPanel(fromId: string, toId: string): Promise<void>
  gotoDiff(step: number): void
  compareOn(): boolean
  readPath(path: string): Promise<string>
  applyTranslations(root?: ParentNode): void
  parsers?: { native: JsonParser; lossless: JsonParser }
}

export interface DesktopContext {
  panels: Record<string, Panel>
  setText: AppContext['setText']
  setActive: AppContext['setActive']
  toast: typeof Toast
  t: AppContext['t']
  decodeText(bytes: Uint8Array): string
  isCsvName(name: string): boolean
  csvImportDialog(...args: any[]): unknown
  updateNameEl: AppContext['updateNameEl']
  activePanel: AppContext['activePanel']
  ui: UiState
  saveUi(): boolean
  openModal: typeof OpenModal
  h: typeof H
  serialize: AppContext['serialize']
  LS: typeof import('./storage').LS
  flushAutosave(): void
  getLang(): string
  tabs: TabsApi
}
