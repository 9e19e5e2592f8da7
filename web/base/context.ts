/** The faces the features show each other through their slots: the tab workspace's, the desktop
 * host's, and the documents they pass. */
import type { Panel } from './panel-shape'
import type { Mode } from './modes'
import type { JsonParser } from './json-parser'

/** The tab workspace's face to the rest of the interface (made by `initTabs`). */
export interface TabsApi {
  /** Rebuilds the stored workspace (or the legacy documents); answers the number of tabs made. */
  restore(opts: { legacy: LegacyDoc[] }): Promise<number>
  /** Re-renders the tab strips and the titles (after a language switch, after the bridge loads). */
  render(): void
  /** Ends the start-up: the tabs shown now get their editors, and every tab from now on as it is
   * shown. */
  mountShown(): void
  /** Queues the tab's record; answers whether the store keeps what the user sees of it. */
  persist(panel: Panel, text: string): boolean
  /** A change hook: refreshes the tab and, for the current one, the titles. */
  changed(panel: Panel): void
  /** Settles when every write issued so far is done; answers whether the store holds them all. */
  flush(): Promise<boolean>
  /** Flushes (waiting a bounded time) and then navigates: for links that leave the page. */
  leave(href: string): Promise<void>
  /** The current tab's id, or null. */
  current(): string | null
  /** Opens a file's text by the reuse rules: an open tab of that path, a pristine current tab, or a new tab. */
  openFile(doc: FileDoc): Panel
  /** Opens files' texts in their order as `openFile` would one after another (the last one is
   * shown), laying out the tabs once; answers a tab per document. */
  openFiles(docs: readonly FileDoc[]): Panel[]
  /** `openFiles` for documents that arrive one by one: the page may draw between them. */
  openBatch(): FileBatch
  /** Opens a document that has no file of its own; the result is dirty. */
  openDoc(doc: { text: string; name?: string; mode?: string }): Panel | undefined
  /** The quit question; answers true when the window may close. */
  confirmQuit(): Promise<boolean>
  /** Focuses the column under a point in page pixels (file drops). */
  focusAt(x: number, y: number): void
  /** Nothing while the start-up restore runs: the tab is made once it is done. */
  newTab(): Panel | undefined
  /** A new tab in the focused column with this content (tests and features seed documents). */
  createTab(opts?: NewTabOptions): Panel
  closeTab(id: string, opts?: { force?: boolean }): Promise<boolean>
  closeOthers(id: string): Promise<void>
  closeRight(id: string): Promise<boolean>
  duplicate(id: string): Panel | undefined
  rename(id: string): void
  activate(id: string, opts?: { focus?: boolean }): void
  step(dir: 1 | -1): void
  saveAll(list: Panel[]): Promise<boolean>
  copyToDialog(panel?: Panel): void
  copyTo(panel: Panel, target: string): Panel | null
  transformToNew(panel?: Panel): Promise<void>
  /** Replaces the content of the tab `targetId` as an undoable edit (a transform's result). */
  replaceContent(targetId: string, content: { json?: unknown; text?: string }, sourceParser?: JsonParser): void
  /** Moves a tab to a new column on the right, keeping its editor and undo history; answers
   * whether it moved. */
  moveToNewColumn(id: string): boolean
  moveToNeighbour(id?: string): boolean | undefined
  focusNeighbour(dir: 1 | -1): void
  equalize(): void
  /** The open tab of this id, or undefined. */
  panel(id: string): Panel | undefined
  /** Every tab id, column by column. */
  order(): string[]
  /** The columns, left to right. */
  columns(): Array<{ id: string; order: string[]; cur: string | null; w: number; focused: boolean }>
}

/** A file's text as it opens in a tab. */
export interface FileDoc {
  text: string
  name?: string
  path?: string
  /** Whether the text nests too deep for the tree, when its reader found out (from its bytes). */
  tooDeep?: boolean
}

/** Files opened together, added as they arrive; `end` lays out the tabs and shows the last one. */
export interface FileBatch {
  add(doc: FileDoc): Panel
  end(): Panel[]
}

/** What a new tab is made with. */
export interface NewTabOptions {
  text?: string
  name?: string
  path?: string | null
  mode?: Mode | string
  dirty?: boolean
  schema?: unknown
  activate?: boolean
}

export interface LegacyDoc {
  text: string
  name: string
  mode: Mode
  dirty: false
}

/** The desktop host's face to the page (made by the bridge; only inside the host). */
export interface DesktopApi {
  /** The native open dialog; the chosen files open one after another. */
  open(): Promise<void>
  /** Writes the document's text to its file (as `utf8`, the text's UTF-8, where the caller has it);
   * answers false (after a toast) when it failed. */
  save(panel: Panel, text: string, utf8?: Uint8Array): Promise<boolean>
  /** The native save dialog; `panel` is given only when the data is that document's text. */
  saveAs(data: string | Blob, fileName: string, panel?: Panel): Promise<boolean>
  readText(path: string): Promise<string>
  reveal(path: string): void
  updateTitle(): void
  about(): void
  checkUpdates(opts: { manual: boolean }): unknown
}
