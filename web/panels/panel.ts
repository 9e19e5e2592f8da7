/** `Panel`: one open document, its editor component and the elements around it. */
import { EditorView } from '@codemirror/view'
import { createJSONEditor, isContentParseError, type Content, type JsonEditor } from 'vanilla-jsoneditor'
import { h } from '../kit/dom'
import { icons, type IconName } from '../kit/icons'
import { report, toast } from '../kit/toast'
import { debounce, formatSize, type Debounced } from '../kit/util'
import { LS } from '../kit/storage'
import { Settings, ui, saveUi, indentStr, truncateChars, parserChoice } from '../shell/settings'
import { feature, optionalFeature } from '../shell/features'
import { t, applyTranslations } from '../i18n/i18n'
import { translateMenu, localizedQueryLanguages } from '../i18n/editor-ru'
import { MODES, isMode, type Mode } from './modes'
import { schemaLabel } from './schema-spec'
import { accepts, chooseParser, losslessParser, nativeParser, losesPrecision, watchParser, type JsonParser, type KnownValue, type WatchedParser } from './parsers'
import { nestsDeeperThan, TREE_MAX_DEPTH } from './depth'
import { takeSaveTurn } from './save-turn'
import { hookFoldKeys } from './text-folding'
import { whileBusy } from './busy'

export { MODES }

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

/** The registry of panels by tab id. The workspace adds the non-enumerable `left`/`right`. */
export const panels: Record<string, Panel> = {}

const AUTOSAVE_DELAY_MS = 700
/** From this many characters on, the status bar shows the character count, not UTF-8 bytes. */
export const BYTE_COUNT_MAX_CHARS = 5_000_000
export const BIG_TOAST_MS = 4000
export const PRECISION_TOAST_MS = 8000
export const INVALID_TOAST_MS = 7000
export const TEXT_VIEW_TOAST_MS = 8000

const autosaves = new Map<string, Debounced<[current?: string]>>()

export function quotedPanelName(id: string): string {
  return '«' + (Object.hasOwn(panels, id) ? panels[id].name : '') + '»'
}

function toolButton(key: string, icon: IconName, extra: string, onclick: () => void): HTMLButtonElement {
  return h('button', {
    type: 'button', class: extra ? `tool ${extra}` : 'tool', 'data-i18n-title': key, onclick,
    html: icons[icon],
  }, h('span', { class: 'tool-label', 'data-i18n': key }))
}

function hasFiles(e: DragEvent): boolean {
  return Boolean(e.dataTransfer && [...e.dataTransfer.types].includes('Files'))
}

export function buildPanel(id: string): Panel {
  const storedMode = ui.modes[id]
  const nameEl = h('span', { class: 'doc-name', title: '' })
  const panel = {
    side: id,
    mode: isMode(storedMode) ? storedMode : 'tree',
    name: Object.hasOwn(ui.names, id) && typeof ui.names[id] === 'string' ? ui.names[id] : 'document.json',
    parser: losslessParser,
    schema: LS.get<SchemaSpec | null>('schema.' + id, null),
    validator: undefined,
    lastText: '',
    editor: undefined,
    selection: undefined,
    dirty: false,
    path: undefined,
    saveOk: undefined,
    nameEl,
  } as unknown as Panel

  const moreBtn = toolButton('btn.more', 'more', '', () => report(() => feature('tools').moreMenu(panel, moreBtn)))
  const fsBtn = toolButton('btn.fullscreen', 'expand', 'icon-only', () => toggleFullscreen(panel))
  const header = h('div', { class: 'panel-head' },
    h('span', { class: 'panel-title' }, h('span', { class: 'side-badge', 'data-i18n': id === 'left' ? 'left' : 'right' }), nameEl),
    h('div', { class: 'panel-tools' },
      toolButton('btn.open', 'open', 'icon-only', () => report(() => feature('exchange').openFileDialog(id))),
      toolButton('btn.save', 'save', 'icon-only', () => report(() => feature('exchange').saveAsDialog(panel))),
      h('span', { class: 'sep' }),
      toolButton('btn.format', 'format', '', () => report(() => feature('tools').formatPanel(panel, 'format'))),
      toolButton('btn.smart', 'smart', 'icon-only', () => report(() => feature('tools').formatPanel(panel, 'smart'))),
      toolButton('btn.compact', 'compact', 'icon-only', () => report(() => feature('tools').formatPanel(panel, 'compact'))),
      toolButton('btn.repair', 'repair', '', () => report(() => feature('tools').repairPanel(panel))),
      toolButton('btn.schema', 'schema', 'icon-only schema-btn', () => report(() => feature('schema').schemaDialog(panel))),
      moreBtn,
      fsBtn))
  const editorEl = h('div', { class: 'editor-host' })
  const st: StatusFields = {
    size: h('span'), valid: h('span'), schema: h('span'), parser: h('span'), save: h('span', { class: 'st-save' }),
  }
  const status = h('div', { class: 'panel-status' }, st.size, st.valid, st.schema, st.parser, st.save)
  const dropHint = h('div', { class: 'drop-hint' }, h('span', { 'data-i18n': 'toast.dropHere' }))
  const el = h('section', { class: `panel panel-${id}`, 'data-side': id, 'aria-label': quotedPanelName(id) },
    header, editorEl, status, dropHint)

  el.addEventListener('focusin', () => setActive(id))
  el.addEventListener('pointerdown', () => setActive(id))
  let drags = 0
  el.addEventListener('dragenter', (e) => {
    if (!hasFiles(e)) return
    drags++
    el.classList.add('dragover')
  })
  el.addEventListener('dragleave', () => {
    drags = Math.max(0, drags - 1)
    if (drags === 0) el.classList.remove('dragover')
  })
  el.addEventListener('dragover', (e) => {
    if (hasFiles(e)) e.preventDefault()
  })
  el.addEventListener('drop', (e) => {
    drags = 0
    el.classList.remove('dragover')
    const files = e.dataTransfer?.files
    if (files && files.length) {
      e.preventDefault()
      e.stopPropagation()
      report(() => feature('exchange').openLocalFiles([...files]))
    }
  })

  Object.assign(panel, { el, header, moreBtn, fsBtn, editorEl, status, st, dropHint })
  optionalFeature('paste')?.hookPasteLines(editorEl, panel)
  hookFoldKeys(editorEl)
  panels[id] = panel
  return panel
}

export function contextMenuFor(panel: Panel) {
  const translate = translateMenu()
  return (items: any[], context: any) => {
    const list = context?.mode === 'tree' ? (optionalFeature('paste')?.wrapContextPaste(items, panel) ?? items) : items
    return translate(list, context)
  }
}

/** The handler of the editor's main menu: its view buttons switch through `setMode`, so that a
 * document the component cannot draw in the tree or the table stays in the text view with a word
 * to the user (the component's own switch would fail without one), and a large document shows
 * the panel busy while the view is drawn. Modal editors keep their menu. */
function mainMenuFor(panel: Panel) {
  const translate = translateMenu()
  return (items: any[], context: any) => translate(context?.modal ? items : items.map((item) => {
    const mode = item?.type === 'button' && String(item.className ?? '').includes('jse-group-button') ? item.text : undefined
    if (!isMode(mode)) return item
    return { ...item, onClick: () => report(() => switchView(panel, mode)) }
  }), context)
}

/** The user's switch to another view; a large document shows the panel busy while it is drawn. */
function switchView(panel: Panel, mode: Mode): Promise<void> | void {
  if (panel.mode === mode) return
  return whileBusy(panel.el, panel.lastText.length, () => {
    if (panel.mode === mode) return
    setMode(panel, mode)
    scheduleAutosave(panel)
  })
}

function toastError(err: unknown): void {
  toast(err instanceof Error ? err.message : String(err), { type: 'error' })
}

/** Shows the precision warning when the native parser would round integers of the text. */
function warnPrecision(panel: Panel, text: string): void {
  if (panel.parser === nativeParser && losesPrecision(text)) {
    toast(t('toast.precision'), { type: 'warn', timeout: PRECISION_TOAST_MS })
  }
}

const watchedParsers = new WeakMap<Panel, WatchedParser>()

/** The panel's parser as its editor component gets it: watched, so that what the component
 * parsed tells whether the document is valid without parsing it a second time. */
export function editorParser(panel: Panel): WatchedParser {
  let watched = watchedParsers.get(panel)
  if (watched?.base !== panel.parser) {
    watched = watchParser(panel.parser)
    watchedParsers.set(panel, watched)
  }
  return watched
}

function editorProps(panel: Panel, text: string) {
  return {
    content: { text },
    mode: panel.mode as any,
    parser: editorParser(panel) as any,
    // A schema applied before the editor was made.
    ...(panel.validator ? { validator: panel.validator as any } : {}),
    indentation: indentStr(),
    truncateTextSize: truncateChars(),
    escapeUnicodeCharacters: Boolean(Settings.escUnicode),
    escapeControlCharacters: Boolean(Settings.escControl),
    flattenColumns: Boolean(Settings.flatten),
    queryLanguages: localizedQueryLanguages(),
    queryLanguageId: Settings.queryLang as string,
    onChangeQueryLanguage: (id: string) => {
      Settings.queryLang = id as typeof Settings.queryLang
      LS.set('settings', Settings)
      for (const p of Object.values(panels)) p.editor?.updateProps({ queryLanguageId: id })
    },
    onChange: (content: Content, _prev: Content, status: any) => onEditorChange(panel, content, status),
    onChangeMode: (mode: any) => {
      panel.mode = mode
      ui.modes[panel.side] = mode
      saveUi()
      scheduleAutosave(panel)
    },
    onClassName: optionalFeature('compare')?.classNames(panel) as any,
    onRenderMenu: mainMenuFor(panel) as any,
    onRenderContextMenu: contextMenuFor(panel) as any,
    onSelect: (selection: unknown) => {
      panel.selection = selection
    },
    onFocus: () => setActive(panel.side),
    onError: toastError,
  }
}

function mountEditor(panel: Panel, text: string): void {
  const editor = createJSONEditor({ target: panel.editorEl, props: editorProps(panel, text) })
  const select = editor.select.bind(editor)
  editor.select = ((selection: any) => {
    panel.selection = selection
    return select(selection)
  }) as typeof editor.select
  panel.editor = editor
}

/** Runs `show`, which draws the document in the panel's view. When the tree or the table cannot
 * draw it (the component throws: nesting deeper than the engine's stack allows, a key that it
 * cannot address), the panel gets a fresh component in the text view, which shows any text.
 * Deeper still, the component would not throw but take a valid document for a broken one, so
 * such a document goes to the text view without being tried. */
function showOrFallBack(panel: Panel, text: string, name: string, show: () => void): void {
  if (panel.mode === 'text' || !tooDeepForTree(panel, text)) {
    try {
      show()
      return
    } catch (err) {
      if (panel.mode === 'text') throw err
    }
  }
  const failed = panel.mode
  const broken = panel.editor
  panel.editor = undefined
  try {
    void broken?.destroy().catch(() => {})
  } catch {
    // A component that failed half way may fail to tear down; its elements go below.
  }
  panel.editorEl.replaceChildren()
  panel.mode = 'text'
  ui.modes[panel.side] = 'text'
  saveUi()
  mountEditor(panel, text)
  toast(t('toast.textView', { name, view: t(failed === 'table' ? 'mode.table' : 'mode.tree') }), { type: 'warn', timeout: TEXT_VIEW_TOAST_MS })
}

function tooDeepForTree(panel: Panel, text: string): boolean {
  const known = panel.treeDepth
  return known && known.text === text ? known.tooDeep : nestsDeeperThan(text, TREE_MAX_DEPTH)
}

/** Keeps what a reader of the text's bytes found of its nesting (`tooDeep`), if it found out. */
function noteDepth(panel: Panel, text: string, tooDeep: boolean | undefined): void {
  panel.treeDepth = tooDeep === undefined ? undefined : { text, tooDeep }
}

/** Gives the panel its document. With `defer`, the editor component is made only when
 * `ensureEditor` asks for it (the panel is shown): a restored tab that is covered before it was
 * ever shown costs no component. Until then the panel holds the text, its parser and its status.
 * A `known` value of the text, read by the parser the panel takes, is the text's own: the
 * component gets it without parsing the text again. */
export function createEditorFor(panel: Panel, text: string, { defer = false, tooDeep, known }: { defer?: boolean; tooDeep?: boolean; known?: KnownValue } = {}): void {
  noteDepth(panel, text, tooDeep)
  panel.parser = chooseParser(text.length)
  if (known && known.parser === panel.parser) editorParser(panel).vouch(text, known.value)
  panel.lastText = text
  if (defer) panel.editorPending = true
  else mountFor(panel, text)
  // A document that ends up on the native parser is warned about however it was opened.
  warnPrecision(panel, text)
  updateNameEl(panel)
  updateStatus(panel, { text })
}

function mountFor(panel: Panel, text: string): void {
  showOrFallBack(panel, text, panel.name, () => mountEditor(panel, text))
  setTimeout(() => updateValidity(panel, panel.editor?.validate()), 0)
}

/** Makes the editor that `createEditorFor` put off, for the text, mode and schema the panel has
 * now. */
export function ensureEditor(panel: Panel): void {
  if (!panel.editorPending) return
  panel.editorPending = false
  mountFor(panel, panel.lastText ?? '')
}

export function updateNameEl(panel: Panel): void {
  panel.nameEl.textContent = panel.name
  panel.nameEl.title = panel.name
}

// The last text parsed for `documentJsonAt`, so that the component's re-rendering does not parse
// it again.
let parsedText: { text: string; parser: JsonParser; json: unknown } | null = null

/** The JSON shown by the panel around an element: the editor's parsed content, or its text parsed
 * with the panel's parser when the editor holds text. */
export function documentJsonAt(el: Element): unknown {
  const side = el.closest<HTMLElement>('.panel')?.dataset.side
  const panel = side !== undefined && Object.hasOwn(panels, side) ? panels[side] : undefined
  const content = panel?.editor?.get() as { json?: unknown; text?: string } | undefined
  if (!panel || !content) return undefined
  if (content.json !== undefined) return content.json
  if (typeof content.text !== 'string') return undefined
  if (parsedText?.text !== content.text || parsedText.parser !== panel.parser) {
    parsedText = { text: content.text, parser: panel.parser, json: jsonOf(panel, { text: content.text }) }
  }
  return parsedText.json
}

/** The editor's content as it holds it: {json} or {text}; before the editor exists, the text last
 * given. This is what the component has been told; `settleEditor` first makes it what the user
 * sees. */
function heldContent(panel: Panel): { json?: unknown; text?: string } {
  const content = panel.editor?.get() as { json?: unknown; text?: unknown } | undefined
  if (!content) return { text: panel.lastText }
  if ('json' in content && content.json !== undefined) return { json: content.json }
  return { text: typeof content.text === 'string' ? content.text : '' }
}

function textOf(panel: Panel, content: { json?: unknown; text?: string }, indent: number | string): string {
  if (content.text !== undefined) return content.text
  return panel.parser.stringify(content.json, null, indent) ?? ''
}

/** The open field of a key or value being edited in the tree or the table, if any. */
function openField(panel: Panel): HTMLElement | null {
  if (panel.mode === 'text') return null
  return panel.editorEl.querySelector<HTMLElement>('.jse-editable-div')
}

/** Hands the text view's late report over now: the component tells of typing only after a pause.
 * Its validation takes the pending report first, as one step of its undo history, and the change
 * comes back through `onEditorChange` like any edit. Answers whether there was typing to take. */
function takeTyping(panel: Panel): boolean {
  if (unreportedText(panel) === undefined) return false
  panel.editor!.validate()
  return true
}

const settling = new WeakSet<Panel>()

/** Closes an open key or value field so that the component applies it. The component applies a
 * field that loses the focus only while the page has the focus (a window left for another one
 * keeps the field open); without it, as on a hidden page, Enter applies it. */
function closeField(panel: Panel, field: HTMLElement): void {
  if (!document.hasFocus()) {
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }))
    return
  }
  const focused = field.contains(document.activeElement)
  field.blur()
  if (focused) panel.editor?.focus()
}

/**
 * Makes the editor component hold what the user sees: typing of the text view that it has not
 * reported yet, and a key or value whose field is still open in the tree or the table (closing the
 * field applies it, as a click on a tool button does). Every operation the user asks for reads the
 * document after this (`getText`, `getJSON`, `documentContent`); background work (autosave,
 * validity, the compare refresh) reads without it, so that it never closes a field being edited.
 */
export function settleEditor(panel: Panel): void {
  if (!panel.editor || settling.has(panel)) return
  settling.add(panel)
  try {
    const field = openField(panel)
    if (field) closeField(panel, field)
    takeTyping(panel)
  } finally {
    settling.delete(panel)
  }
}

/** `settleEditor` for every panel: before anything decides whether a document is changed or
 * writes the workspace out. */
export function settleEditors(): void {
  for (const panel of Object.values(panels)) settleEditor(panel)
}

/** The document as the user sees it: {json} or {text} (see `settleEditor`). */
export function documentContent(panel: Panel): { json?: unknown; text?: string } {
  settleEditor(panel)
  return heldContent(panel)
}

export function getText(panel: Panel, indent: number | string = indentStr()): string {
  return textOf(panel, documentContent(panel), indent)
}

/** The value of the content. A text that the editor component has parsed already (to draw its
 * tree or table, or for an earlier read) is not parsed again; one it has not is parsed through
 * its parser, so that the next read of the same text finds it. */
function jsonOf(panel: Panel, content: { json?: unknown; text?: string }): unknown {
  if (content.text === undefined) return content.json
  const parser = editorParser(panel)
  const known = parser.known(content.text)
  return known ? known.value : parser.parse(content.text)
}

export function getJSON(panel: Panel): unknown {
  return jsonOf(panel, documentContent(panel))
}

/** The JSON as the component has been told it, without settling: for work that runs by itself
 * while the user may be editing. Throws when the text does not parse. */
export function reportedJSON(panel: Panel): unknown {
  return jsonOf(panel, heldContent(panel))
}

export function tryGetJSON(panel: Panel): { ok: true; json: unknown } | { ok: false } {
  try {
    return { ok: true, json: getJSON(panel) }
  } catch (err) {
    toast(t('toast.invalid', { msg: err instanceof Error ? err.message : String(err) }), { type: 'error', timeout: INVALID_TOAST_MS })
    return { ok: false }
  }
}

export function setText(panel: Panel, text: string, { name, mode, path, tooDeep }: { name?: string; mode?: string; path?: string; tooDeep?: boolean } = {}): void {
  noteDepth(panel, text, tooDeep)
  panel.path = path
  panel.dirty = false
  const parser = chooseParser(text.length)
  if (parser !== panel.parser) {
    panel.parser = parser
    // The component reads what it holds again with a new parser: the old document goes first,
    // so that it is not parsed once more only to be replaced (seconds for a large one).
    panel.editor?.set({ text: '' })
    panel.editor?.updateProps({ parser: editorParser(panel) as any })
    if (parser === nativeParser && parserChoice(Settings.parser) === 'auto') {
      toast(t('toast.big', { n: (text.length / 1048576).toFixed(1) }), { type: 'info', timeout: BIG_TOAST_MS })
    }
  }
  warnPrecision(panel, text)
  if (isMode(mode)) {
    panel.mode = mode
    ui.modes[panel.side] = mode
  }
  showOrFallBack(panel, text, name || panel.name, () => {
    panel.editor?.set({ text })
    if (isMode(mode)) panel.editor?.updateProps({ mode: mode as any })
  })
  if (name) {
    panel.name = name
    ui.names[panel.side] = name
    updateNameEl(panel)
  }
  saveUi()
  optionalFeature('desktop')?.updateTitle()
  panel.lastText = text
  scheduleAutosave(panel)
  if (!panel.editorPending) setTimeout(() => updateValidity(panel, panel.editor?.validate()), 0)
  optionalFeature('tabs')?.changed(panel)
}

// The component's text view asks "Do you want to format the JSON?" over a text on one line until
// the question is answered or its own Compact runs (which answers it). A text that our own tools
// wrote is laid out as the user chose, so the question is answered "No thanks" for them. The
// component reads its askToFormat once, when the text view is made, and has no other way in: this
// can go when it has one.
const FORMAT_QUESTION_NO = '.jse-text-mode .jse-message.jse-success .jse-actions button:last-child'

/** Keeps the layout of a text that the user's own choice wrote into the editor: the component
 * does not offer to format it. */
export function keepLayout(panel: Panel): void {
  panel.editorEl.querySelector<HTMLButtonElement>(FORMAT_QUESTION_NO)?.click()
}

export function scheduleAutosave(panel: Panel): void {
  let run = autosaves.get(panel.side)
  if (!run) {
    run = debounce((current?: string) => {
      if (panels[panel.side] !== panel) return
      // A clean tab with a file keeps no text in the store (it comes back from its file), so its
      // document is not written out again: for a large one that would cost seconds and its size.
      const text = current ?? (panel.path && !panel.dirty ? panel.lastText : textOf(panel, heldContent(panel), indentStr()))
      panel.lastText = text
      panel.saveOk = optionalFeature('tabs')?.persist(panel, text) ?? true
      updateStatus(panel, { text })
    }, AUTOSAVE_DELAY_MS)
    autosaves.set(panel.side, run)
  }
  panel.st.save.textContent = t('st.saving')
  run()
}

/** The text view's own document when the editor component has not reported it yet (it reports
 * typing only after a short pause), else undefined. */
function unreportedText(panel: Panel): string | undefined {
  if (panel.mode !== 'text' || !panel.editor) return undefined
  const dom = panel.editorEl.querySelector<HTMLElement>('.cm-editor')
  const view = dom ? EditorView.findFromDOM(dom) : null
  if (!view) return undefined
  const reported = (panel.editor.get() as { text?: unknown }).text
  if (typeof reported === 'string' && reported.length === view.state.doc.length && reported === view.state.doc.toString()) {
    return undefined
  }
  return view.state.doc.toString()
}

export function flushAutosave(): void {
  // Typing of the last moments and a field still open count too: a flush before leaving, hiding
  // the page or quitting must not lose them.
  settleEditors()
  for (const run of autosaves.values()) run.flush()
}

/**
 * Takes the document's state as a save is about to write it (call it right after reading the
 * text that goes out). The answered function, called once the write has succeeded, marks the
 * document clean only when it is still what was written: an edit made while the file was being
 * written (also typing the editor has not reported yet, or a field still open) keeps it changed,
 * so its mark stays and its record keeps its text. The answer of a save that a later save of the
 * document has overtaken changes nothing. It answers whether this save made the document clean.
 */
export function beginSave(panel: Panel): () => boolean {
  const edits = panel.edits ?? 0
  const landed = takeSaveTurn(panel)
  return () => {
    // A later save has landed first: the file holds its text, whatever this one wrote before it.
    if (!landed()) return false
    if (panel.editor) takeTyping(panel)
    if ((panel.edits ?? 0) !== edits || openField(panel)) return false
    panel.dirty = false
    return true
  }
}

export function forgetPanel(id: string): void {
  autosaves.get(id)?.cancel()
  autosaves.delete(id)
  delete ui.modes[id]
  delete ui.names[id]
  LS.remove('schema.' + id)
}

export function onEditorChange(panel: Panel, _content: unknown, status?: { contentErrors?: unknown }): void {
  panel.edits = (panel.edits ?? 0) + 1
  if (!panel.dirty) {
    panel.dirty = true
    optionalFeature('desktop')?.updateTitle()
  }
  scheduleAutosave(panel)
  updateValidity(panel, status?.contentErrors)
  const compare = optionalFeature('compare')
  if (compare?.isOn()) compare.scheduleRefresh()
  optionalFeature('tabs')?.changed(panel)
}

/** The size of a text in UTF-8 bytes, without building the encoded bytes. */
export function utf8Length(text: string): number {
  let n = 0
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i)
    if (c < 0x80) n += 1
    else if (c < 0x800) n += 2
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      n += 4
      i++
    } else n += 3
  }
  return n
}

export function sizeLabel(text: string): string {
  const n = text.length
  if (n === 0) return t('st.empty')
  return formatSize(n < BYTE_COUNT_MAX_CHARS ? utf8Length(text) : n)
}

export function updateStatus(panel: Panel, { text }: { text: string }): void {
  panel.st.size.textContent = sizeLabel(text)
  panel.st.parser.textContent = t('st.parser') + ': ' + t(panel.parser === nativeParser ? 'st.native' : 'st.lossless')
  const bad = panel.saveOk === false
  // The workspace says why, when nothing of this run can be kept (a dictionary key).
  const why = panel.notKeptWhy
  panel.st.save.textContent = !bad ? t('st.saved') : why ? t('st.notKept', { reason: t(why) }) : t(panel.saveFailure ?? 'st.notSaved')
  panel.st.save.classList.toggle('bad', bad)
}

/** The editor's text as the component holds it; undefined while it holds a value. */
function heldText(panel: Panel): string | undefined {
  return heldContent(panel).text
}

export function updateValidity(panel: Panel, contentErrors: any): void {
  const v = panel.st.valid
  v.className = ''
  const text = heldText(panel)
  // An empty document is not valid JSON, whatever the component reports for it. Nor is a text
  // that the tree or the table shows repaired: until the user accepts the repair, the panel
  // holds (and saves) the text as it came, and the parser refuses it. The status then says what
  // the component says over the tree: repaired, and not taken yet.
  const reported = Boolean(contentErrors && isContentParseError(contentErrors))
  const empty = text !== undefined && text.trim() === ''
  const refused = text !== undefined && !empty && !accepts(editorParser(panel), text)
  if (refused && !reported && panel.mode !== 'text' && panel.editor) {
    v.textContent = '● ' + t('st.repairPending')
    v.classList.add('warn')
  } else if (reported || empty || refused) {
    v.textContent = '● ' + t('st.syntaxError')
    v.classList.add('bad')
  } else if (contentErrors && Array.isArray(contentErrors.validationErrors) && contentErrors.validationErrors.length) {
    v.textContent = '● ' + t('st.schemaWarnings', { n: contentErrors.validationErrors.length })
    v.classList.add('warn')
  } else {
    v.textContent = '● ' + t(panel.validator ? 'st.schemaOk' : 'st.valid')
    v.classList.add('ok')
  }
  // A schema is named only while it is checking: one that failed to load names nothing.
  panel.st.schema.textContent = panel.schema && panel.validator ? t('st.schemaOn') + ': ' + schemaLabel(panel.schema) : ''
}

export function setActive(id: string): void {
  if (ui.active === id && panels[id]?.el.classList.contains('active')) return
  ui.active = id
  for (const p of Object.values(panels)) p.el.classList.toggle('active', p.side === id)
  for (const b of document.querySelectorAll<HTMLElement>('.mobile-switch button')) b.classList.toggle('active', b.dataset.side === id)
  document.getElementById('workspace')?.setAttribute('data-mobile-side', id)
  saveUi()
  optionalFeature('desktop')?.updateTitle()
}

export function activePanel(): Panel | undefined {
  return (Object.hasOwn(panels, ui.active) ? panels[ui.active] : undefined) ?? (panels as any).left
}

export function setMode(panel: Panel, mode: Mode): void {
  const text = mode === 'text' ? '' : getText(panel)
  panel.mode = mode
  ui.modes[panel.side] = mode
  showOrFallBack(panel, text, panel.name, () => panel.editor?.updateProps({ mode: mode as any }))
  saveUi()
}

export function toggleFullscreen(panel: Panel | undefined, on?: boolean): void {
  if (!panel) return
  const want = on ?? !panel.el.classList.contains('fullscreen')
  for (const p of Object.values(panels)) p.el.classList.remove('fullscreen')
  if (want) panel.el.classList.add('fullscreen')
  document.body.classList.toggle('has-fullscreen', want)
  const key = want ? 'btn.exitFullscreen' : 'btn.fullscreen'
  panel.fsBtn.innerHTML = want ? icons.shrink : icons.expand
  panel.fsBtn.append(h('span', { class: 'tool-label', 'data-i18n': key }))
  panel.fsBtn.setAttribute('data-i18n-title', key)
  applyTranslations(panel.header)
}

export const TRANSFORM_FROM_TEXT_DELAY_MS = 50

export async function transformPanel(fromId: string, toId: string): Promise<void> {
  const source = panels[fromId]
  if (!source?.editor) return
  try {
    getJSON(source)
  } catch {
    toast(t('toast.transformText'), { type: 'warn' })
    return
  }
  if (source.mode === 'text') {
    setMode(source, 'tree')
    await new Promise((r) => setTimeout(r, TRANSFORM_FROM_TEXT_DELAY_MS))
  }
  source.editor.transform({
    onTransform: ({ transformedJson }: { transformedJson: unknown }) =>
      feature('tabs').replaceContent(toId, { json: transformedJson }, source.parser),
  })
}

/** Re-texts every panel after a language switch: menus, label, status and validity. */
export function retextPanels(queryLanguages: unknown): void {
  for (const panel of Object.values(panels)) {
    panel.editor?.updateProps({
      onRenderMenu: mainMenuFor(panel) as any,
      onRenderContextMenu: contextMenuFor(panel) as any,
      ...(queryLanguages ? { queryLanguages: queryLanguages as any } : {}),
    })
    panel.el.setAttribute('aria-label', quotedPanelName(panel.side))
    updateStatus(panel, { text: panel.lastText ?? '' })
    if (panel.schema) void optionalFeature('schema')?.applySchema(panel, panel.schema, { quiet: true })
    else updateValidity(panel, panel.editor?.validate())
  }
}

/** The JSON shown by the tree or table view that holds `el`, or undefined (text view, invalid
 * document, or no panel). */
export function panelJsonAt(el: Element): unknown {
  const section = el.closest<HTMLElement>('section.panel')
  const id = section?.dataset.side
  const panel = id && Object.hasOwn(panels, id) ? panels[id] : undefined
  if (!panel || panel.mode === 'text') return undefined
  try {
    return getJSON(panel)
  } catch {
    return undefined
  }
}
