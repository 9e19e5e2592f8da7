/** The shapes the workspace modules share. */
import type { Panel } from '../panels/panel'
import type { NewTabOptions } from '../base/context'
import type { AppContext } from '../panels/context'
import type { KnownValue } from '../json/parsers'

/** One column of tabs and its page elements. */
export interface Column {
  id: string
  order: string[]
  cur: string | null
  w: number
  el: HTMLElement & { _col?: Column }
  bar: HTMLElement
  strip: HTMLElement
  addBtn: HTMLButtonElement
  listBtn: HTMLButtonElement
  body: HTMLElement
}

/** A new tab's content, and inside the workspace its id, its column and its place there. */
export interface CreateTabOptions extends NewTabOptions {
  id?: string
  col?: Column
  /** The tab it goes right after (in its column); else after the shown tab when it is
   * activated, or last. */
  after?: string
  /** Part of a batch: the strips and the arrangement's record are left to the batch's end. */
  quiet?: boolean
  /** Whether the text nests too deep for the tree, when its reader found out. */
  tooDeep?: boolean
  /** The text's value as `parser` reads it, when known: the tab's editor takes it instead of
   * parsing the text, when the tab reads with that parser. */
  known?: KnownValue
}

/** The workspace's tabs and columns as its parts read them. */
export interface TabsView {
  ctx: AppContext
  cols: Column[]
  panel(id: string): Panel | undefined
  colOf(id: string): Column | undefined
  label(p: Panel | undefined): string
  order(): string[]
}

/** What the tab strip needs of the workspace. */
export interface Workspace extends TabsView {
  focused(): Column | null
  current(): string | null
  activate(id: string, opts?: { focus?: boolean }): void
  focusColumn(col: Column, focus?: boolean): void
  newTab(): Panel | undefined
  closeTab(id: string): Promise<boolean>
  closeOthers(id: string): Promise<void>
  closeRight(id: string): Promise<boolean>
  duplicate(id: string): Panel | undefined
  rename(id: string): void
  commitRename(id: string, text: string): void
  moveTab(id: string, target: 'new' | Column, index?: number): boolean
  step(dir: number): void
  moveToNeighbour(id?: string | null): boolean | undefined
  focusNeighbour(dir: number): void
  writeMeta(): void
  equalize(): void
  copyAcross(i: number, dir: number, opts?: { newTab?: boolean }): Panel | null
  transformAcross(i: number, dir: number): Promise<void> | undefined
  compareStrip(i: number): void
  /** The left column of the compared pair, or null. */
  compared(): Column | null
  updateTitles(): void
}
