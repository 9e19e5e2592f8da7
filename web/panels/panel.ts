/** `Panel`: one open document, its editor component and the elements around it. */
import type { Content } from 'vanilla-jsoneditor'
import { h } from '../kit/dom'
import { report, toast } from '../kit/toast'
import { LS } from '../base/storage'
import { Settings, ui, saveUi, indentStr, truncateChars, parserChoice } from '../base/settings'
import { feature, optionalFeature } from '../base/features'
import { t } from '../i18n/i18n'
import { translateMenu, localizedQueryLanguages } from '../i18n/editor-ru'
import { MODES, isMode, type Mode } from '../base/modes'
import { losslessParser, nativeParser, losesPrecision, type KnownValue } from '../json/parsers'
import { chooseParser } from './parser-choice'
import { nestsDeeperThan, TREE_MAX_DEPTH } from '../json/depth'
import { createEditor, hookFoldKeys, keepLayout, menuItemMode, whenViewShown } from './editor-adapter'
import type { Panel, SchemaSpec, StatusFields } from '../base/panel-shape'
import { whileBusy } from './busy'
import { buildToolbar } from './toolbar'
import { panels, quotedPanelName } from './registry'
import { editorParser, getJSON, getText, INVALID_TOAST_MS } from './content'
import { updateStatus, updateValidity } from './status'
import { cancelAutosave, scheduleAutosave } from './autosave'

// What the panel's own modules do is reached through the panel, as one.
export { MODES, keepLayout, panels, quotedPanelName, INVALID_TOAST_MS, updateStatus, updateValidity, scheduleAutosave }
export { toggleFullscreen } from './fullscreen'
export { flushAutosave } from './autosave'
export {
  beginSave, documentContent, documentJsonAt, editorParser, getJSON, getText, reportedJSON, settleEditor, settleEditors, tryGetJSON,
} from './content'

export type { Panel, SchemaSpec, StatusFields } from '../base/panel-shape'

export const BIG_TOAST_MS = 4000
export const PRECISION_TOAST_MS = 8000
export const TEXT_VIEW_TOAST_MS = 8000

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

  const { header, moreBtn, fsBtn } = buildToolbar(panel, id, nameEl)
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
    const mode = menuItemMode(item)
    if (!isMode(mode)) return item
    return { ...item, onClick: () => report(() => switchView(panel, mode)) }
  }), context)
}

/** The user's switch to another view; a large document shows the panel busy while it is drawn. */
function switchView(panel: Panel, mode: Mode): Promise<void> | void {
  if (panel.mode === mode) return
  return whileBusy(panel.el, panel.lastText.length, () => {
    if (panel.mode === mode) return
    keepFocus(panel, () => setMode(panel, mode))
    scheduleAutosave(panel)
  })
}

/** Runs `change`, which makes the panel's editor draw another view. Where the focus was in the
 * view it replaced, which took it away with its elements, the new view takes it: the keys go on
 * to the editor. */
export function keepFocus(panel: Panel, change: () => void): void {
  const focused = panel.editorEl.contains(document.activeElement)
  change()
  if (focused && !panel.editorEl.contains(document.activeElement)) panel.editor?.focus()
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
  panel.editor = createEditor(panel.editorEl, editorProps(panel, text), (selection) => {
    panel.selection = selection
  })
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

export function forgetPanel(id: string): void {
  cancelAutosave(id)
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

/** Shows the panel's document in the view `mode`. Without `askToFormat`, a text view made now
 * does not offer to format its text: for the tools that replace that text at once. */
export function setMode(panel: Panel, mode: Mode, { askToFormat = true }: { askToFormat?: boolean } = {}): void {
  const text = mode === 'text' ? '' : getText(panel)
  panel.mode = mode
  ui.modes[panel.side] = mode
  showOrFallBack(panel, text, panel.name, () => {
    if (askToFormat) {
      panel.editor?.updateProps({ mode: mode as any })
      return
    }
    // The component reads askToFormat when it makes its text view: later views ask again.
    panel.editor?.updateProps({ mode: mode as any, askToFormat: false })
    panel.editor?.updateProps({ askToFormat: true })
  })
  saveUi()
}

/** Opens the editor component's transform dialog over the panel's document; `onTransform` gets
 * what the user's query made of it. A document in the text view is shown in the tree first, and
 * the dialog opens as soon as the view the panel switched to is drawn: with no wait between, in
 * which input queued behind a slow switch (closing the tab, another view) would come first. */
export function transformDocument(source: Panel, onTransform: (json: unknown) => void): void {
  if (!source.editor) return
  try {
    getJSON(source)
  } catch {
    toast(t('toast.transformText'), { type: 'warn' })
    return
  }
  const open = () => {
    // A tab closed while its view was drawn has nothing to transform.
    if (panels[source.side] !== source || !source.editor) return
    source.editor.transform({
      onTransform: ({ transformedJson }: { transformedJson: unknown }) => onTransform(transformedJson),
    })
  }
  if (source.mode !== 'text') return open()
  setMode(source, 'tree')
  // A document the tree cannot draw has stayed in the text view, whose dialog works as well.
  whenViewShown(source.editorEl, source.mode, open)
}

export async function transformPanel(fromId: string, toId: string): Promise<void> {
  const source = Object.hasOwn(panels, fromId) ? panels[fromId] : undefined
  if (source) transformDocument(source, (json) => feature('tabs').replaceContent(toId, { json }, source.parser))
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
