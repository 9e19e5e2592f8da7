/**
 * The features that plug into the page, one typed slot per owner. Start-up (`main.ts`) calls each
 * feature's `install…()` in plain sight, and that function hands its implementation to
 * `installFeature`; nothing installs itself by being imported. A slot that no feature has filled
 * is reported, not skipped: `feature(owner)` throws a plain sentence that the caller's `report`
 * shows as a toast. The language switch and the change hooks reach the features through their own
 * members (`retext`, `changed`), called from where the switch or the change happens.
 */
import type { Panel } from './panel-shape'
import type { DesktopApi, TabsApi } from './context'
import type { FormatKind } from './settings'

/** What the CSV import dialog is opened with: a file's bytes, or text (pasted or typed). */
export interface CsvImportInput {
  /** Where the result goes: a new tab (the default) or the tab of this id. */
  target?: 'new' | string
  buffer?: Uint8Array
  text?: string
  name?: string
  mode?: 'text' | 'tree' | 'table'
}

/** Opening, saving, import and export (web/exchange). */
export interface ExchangeFeature {
  openFileDialog(targetId?: string): void
  /** Opens a document from an address; the target list offers `defaultTarget` first. */
  openUrlDialog(defaultTarget?: string): void
  /** Opens the page's own chosen or dropped files, in their order, as one batch. */
  openLocalFiles(files: readonly File[]): Promise<void>
  /** The document's text in a save layout. */
  serialize(panel: Panel, kind?: FormatKind | string): string
  /** Saves to the panel's file; answers false when nothing was saved. */
  quickSave(panel: Panel): Promise<boolean>
  saveAsDialog(panel: Panel): void
  decodeText(bytes: Uint8Array): string
  isCsvName(name: string): boolean
  csvImportDialog(input?: CsvImportInput): void
  csvExportDialog(panel: Panel): void
  xlsxExportDialog(panel: Panel): void
  /** The commands it contributes to the tool bar, the menus and the keys. */
  commands?: readonly Command[]
}

/** A key press as a command is given it: the physical key (`code`, so that a Russian layout
 * works the same), and which modifiers must be held (true), must not be (false) or are not looked
 * at (absent). Ctrl and Cmd count alike as `mod`. */
export interface KeyChord {
  code: string
  mod?: boolean
  alt?: boolean
  shift?: boolean
}

/** Where a command's button sits in a panel's tool bar: the buttons of one section stand together,
 * a separator between sections. */
export interface ToolbarPlace {
  section: 'file' | 'document'
  /** Classes beside `tool` (`icon-only` shows no label on a narrow bar). */
  classes?: string
  /** The dictionary key of its title and label, when not the command's own. */
  key?: string
  /** The id of a command whose button it goes before; without it, it goes last of its section. */
  before?: string
}

/** Where a command's row sits in the menu bar: a group, and the section of the group (counted
 * between its separators from 0) at whose end it is added. */
export interface MenuPlace {
  group: 'menu.file' | 'menu.view' | 'menu.tools' | 'menu.help'
  section: number
  key?: string
}

/**
 * One command a feature contributes through its slot (`commands`). The tool bar, the menu bar, the
 * shortcut listener and the hotkeys dialog each read every contribution, so a command is declared
 * once, where it is implemented. A command acts on a panel: the tool bar's own, or the active
 * panel for a menu row or a key, which do nothing while there is none.
 */
export interface Command<Icon extends string = string> {
  id: string
  /** The dictionary key of its name. */
  key: string
  /** The name of its icon in the page's icon set. */
  icon?: Icon
  toolbar?: ToolbarPlace
  menu?: MenuPlace
  /** Its shortcut, served by the window's listener and listed in the hotkeys dialog (under
   * `helpKey`, by default `key`). */
  chord?: KeyChord
  helpKey?: string
  run(panel: Panel): unknown
}

/** The panel's JSON tools (web/panels). */
export interface ToolsFeature {
  /** The commands it contributes to the tool bar, the menus and the keys. */
  commands?: readonly Command[]
  moreMenu(panel: Panel, anchor: HTMLElement): void
}

/** JSON Schema validation per document (web/panels). */
export interface SchemaFeature {
  /** Applies a schema (or none) to the panel; `quiet` re-applies without toasts. Answers true
   * when the schema was applied or removed. */
  applySchema(panel: Panel, spec: unknown, opts?: { quiet?: boolean; reportFailure?: boolean }): Promise<boolean>
  schemaDialog(panel: Panel): void
  /** The commands it contributes to the tool bar, the menus and the keys. */
  commands?: readonly Command[]
}

/** Compare mode over two adjacent columns (web/compare). */
export interface CompareFeature {
  isOn(): boolean
  /** Turns compare on (over the column `leftColumn` and the next; by default the focused column
   * and its neighbour) or off; without `on` it switches. */
  toggle(on?: boolean, leftColumn?: number): void
  /** The index of the left column of the compared pair, or null while compare is off. */
  comparedColumn(): number | null
  /** Steps to the next (1) or previous (-1) difference. */
  step(dir: 1 | -1): void
  refresh(): void
  /** Called after a tab is activated or closed: follows the pair's shown tabs, or ends the
   * comparison when the pair is gone. */
  sync(): void
  /** Called after every edit of a compared document; refreshes after the compare delay. */
  scheduleRefresh(): void
  /** The editor's `onClassName` for a panel: the difference mark of a node, if any. */
  classNames(panel: Panel): (path: ReadonlyArray<string | number>, value: unknown) => string | undefined
  /** Rewrites the compare count in the current language. */
  retext(): void
}

/** Pasting plain lines as an array in the tree view (web/panels). */
export interface PasteFeature {
  hookPasteLines(host: HTMLElement, panel: Panel): void
  wrapContextPaste<T>(items: T[], panel: Panel): T[]
}

export interface Features {
  exchange: ExchangeFeature
  tools: ToolsFeature
  schema: SchemaFeature
  compare: CompareFeature
  paste: PasteFeature
  desktop: DesktopApi
  tabs: TabsApi
}

export type FeatureOwner = keyof Features

const slots: Partial<Features> = {}

/** Fills the owner's slot; installing twice replaces the first (tests install fakes). */
export function installFeature<K extends FeatureOwner>(owner: K, impl: Features[K]): void {
  slots[owner] = impl
}

/** The sentence `FeatureUnavailable` carries, in the page's language. The base reads no
 * dictionary: the dictionary's layer (web/i18n) puts in its own as it loads. */
export const unavailableText = {
  sentence: (): string => 'This function is not available yet',
}

/** Thrown for a feature (or a member of one) that this build does not have yet; its message is
 * the sentence the user reads. */
export class FeatureUnavailable extends Error {
  constructor(readonly owner: string) {
    super(unavailableText.sentence())
    this.name = 'FeatureUnavailable'
  }
}

/** The owner's implementation; throws `FeatureUnavailable` when it was never installed. */
export function feature<K extends FeatureOwner>(owner: K): Features[K] {
  const impl = slots[owner]
  if (!impl) throw new FeatureUnavailable(owner)
  return impl
}

/** The owners that contribute commands, in the order their commands are listed. */
const COMMAND_OWNERS = ['exchange', 'tools', 'schema'] as const

/** Every command of the installed features, in their owners' order. */
export function contributedCommands(): Command[] {
  return COMMAND_OWNERS.flatMap((owner) => slots[owner]?.commands ?? [])
}

/** The owner's implementation, or null where the feature is optional (the desktop bridge
 * exists only inside the host). */
export function optionalFeature<K extends FeatureOwner>(owner: K): Features[K] | null {
  return slots[owner] ?? null
}
