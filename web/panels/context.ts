/** The two context objects through which start-up hands the shell's functions to the lazily
 * loaded tab workspace and desktop bridge. They carry the kit's functions, so they sit above it. */
import type { Panel } from './panel'
import type { Mode } from '../base/modes'
import type { UiState } from '../base/settings'
import type { DesktopApi, TabsApi } from '../base/context'
import type { h as H } from '../kit/dom'
import type { toast as Toast } from '../kit/toast'
import type { openModal as OpenModal } from '../kit/modal'
import type { showDropdown as ShowDropdown } from '../kit/dropdown'
import type { icons as Icons } from '../kit/icons'
import type { JsonParser, KnownValue } from '../json/parsers'

export interface AppContext {
  panels: Record<string, Panel>
  ui: UiState
  h: typeof H
  t: (key: string, values?: Record<string, string | number>) => string
  toast: typeof Toast
  icons: typeof Icons
  MODES: readonly Mode[]
  buildPanel(id: string): Panel
  createEditorFor(panel: Panel, text: string, opts?: { defer?: boolean; tooDeep?: boolean; known?: KnownValue }): void
  ensureEditor(panel: Panel): void
  setText(panel: Panel, text: string, opts?: { name?: string; mode?: string; path?: string; tooDeep?: boolean }): void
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
  gotoDiff(step: 1 | -1): void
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
  /** Takes the document's state before a save writes it; the answered function marks it clean
   * when it is still what was written, and answers whether it did. */
  beginSave(panel: Panel): () => boolean
  LS: typeof import('../base/storage').LS
  /** Makes every editor hold what the user sees (typing not reported yet, a field still open). */
  settleEditors(): void
  flushAutosave(): void
  getLang(): string
  tabs: TabsApi
}
