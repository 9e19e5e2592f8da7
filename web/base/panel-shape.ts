/** The shape of a document panel, as every layer reads it; the panel itself (web/panels) makes it. */
import type { JsonEditor } from 'vanilla-jsoneditor'
import type { Mode } from './modes'
import type { JsonParser } from './json-parser'

export interface SchemaSpec {
  source: 'text' | 'url' | 'other'
  text?: string
  url?: string
}

export interface StatusFields {
  size: HTMLSpanElement
  valid: HTMLSpanElement
  schema: HTMLSpanElement
  parser: HTMLSpanElement
  save: HTMLSpanElement
}

export interface Panel {
  side: string
  mode: Mode
  name: string
  parser: JsonParser
  schema: SchemaSpec | null
  validator: ((json: unknown) => unknown[]) | undefined
  lastText: string
  editor: JsonEditor | undefined
  /** The editor is put off until the panel is first shown (`ensureEditor`). */
  editorPending?: boolean
  selection: unknown
  dirty: boolean
  /** How many edits the document has had; a save compares it to tell whether it wrote the
   * document as it is now (`beginSave`). */
  edits?: number
  /** The order of the document's saves (`beginSave`, `takeSaveTurn`). */
  savesBegun?: number
  savesLanded?: number
  path: string | undefined
  saveOk: boolean | undefined
  /** The dictionary key saying why the last store write failed; none after one that went through. */
  saveFailure?: string
  el: HTMLElement
  header: HTMLDivElement
  nameEl: HTMLSpanElement
  moreBtn: HTMLButtonElement
  fsBtn: HTMLButtonElement
  editorEl: HTMLDivElement
  status: HTMLDivElement
  st: StatusFields
  dropHint: HTMLDivElement
  // Kept by the workspace:
  /** Whether the tab's last record keeps its document (false: too large for the store). */
  keeps?: boolean
  /** The "too large for the store" warning was given for this document. */
  warnedBig?: boolean
  /** Why nothing of this run reaches the store (a dictionary key), when it does not. */
  notKeptWhy?: string | null
  /** The scroll positions of the panel's elements when its tab was last hidden. */
  savedScroll?: Array<[Element, number, number]>
  /** Whether the text nests too deep for the tree, as found while it was read: that text is not
   * scanned again. */
  treeDepth?: { text: string; tooDeep: boolean }
}
