/** Pasting plain lines as an array of strings in the tree view: the paste listener of a panel's
 * editor host and the editor's context-menu Paste. The decisions are in `paste-lines`. */
import type { JsonEditor } from 'vanilla-jsoneditor'
import { installFeature } from '../base/features'
import { toast } from '../kit/toast'
import { errorText } from '../kit/util'
import { t } from '../i18n/i18n'
import { linesFromPaste, pastedDocument, planPaste, type PastePlan, type PasteSelection } from '../json/paste-lines'
import { onEditorChange, type Panel } from './panel'
import type { JsonParser } from '../json/parsers'
import { isHiddenInput, TEXT_PARTS } from './editor-adapter'

export const PASTED_LINES_TOAST_MS = 4000

/** What the paste hooks need of a panel. */
export interface PasteAdapter {
  getEditor(): JsonEditor | undefined
  getMode(): string
  getSelection(): unknown
  getParser(): JsonParser
  onApplied(items: readonly string[], content: { json: unknown }): void
  onError(error: unknown): void
}

export function pasteAdapter(panel: Panel): PasteAdapter {
  return {
    getEditor: () => panel.editor,
    getMode: () => panel.mode,
    getSelection: () => panel.selection,
    getParser: () => panel.parser,
    onApplied: (items, content) => {
      onEditorChange(panel, content)
      toast(t('toast.pastedLines', { n: items.length }), { type: 'info', timeout: PASTED_LINES_TOAST_MS })
    },
    onError: (error) => toast(errorText(error), { type: 'error' }),
  }
}

/** Whether a paste into this element is typing, not a paste into the tree. The tree view itself
 * receives pastes through its hidden input. */
export function isTextInput(element: unknown): boolean {
  if (!(element instanceof Element) || isHiddenInput(element)) return false
  if (element instanceof HTMLElement && element.isContentEditable) return true
  if (element instanceof HTMLTextAreaElement) return true
  return element instanceof HTMLInputElement && !['checkbox', 'radio', 'button'].includes(element.type.toLowerCase())
}

/** Pastes the lines into the editor's document by the selection, as one step of its history. */
export function applyPaste(editor: JsonEditor, selection: unknown, items: readonly string[], parser: JsonParser): { plan: PastePlan; content: { json: unknown } } {
  const current = editor.get() as { json?: unknown; text?: string }
  let doc: unknown
  if (current.json !== undefined) doc = current.json
  else if (typeof current.text === 'string' && current.text.trim() !== '') {
    try {
      doc = parser.parse(current.text)
    } catch {
      doc = undefined
    }
  }
  const plan = planPaste(doc, selection as PasteSelection | undefined, items)
  const json = pastedDocument(doc, plan)
  editor.update({ json })
  try {
    editor.expand(plan.expand, (relativePath) => relativePath.length === 0)
  } catch {
    // Expanding is a courtesy: the paste itself has happened.
  }
  return { plan, content: { json } }
}

function pasteLines(adapter: PasteAdapter, editor: JsonEditor, lines: readonly string[]): void {
  let content: { json: unknown }
  try {
    content = applyPaste(editor, adapter.getSelection(), lines, adapter.getParser()).content
  } catch (err) {
    adapter.onError(err)
    return
  }
  adapter.onApplied(lines, content)
}

/** The paste listener of a panel's editor host; it runs before the editor component sees the event. */
export function hookPasteLines(host: HTMLElement, adapter: PasteAdapter): void {
  host.addEventListener('paste', (e) => {
    const editor = adapter.getEditor()
    if (adapter.getMode() !== 'tree' || !editor) return
    const target = e.target
    if (isTextInput(target) || (target instanceof Element && target.closest(TEXT_PARTS))) return
    const lines = linesFromPaste(e.clipboardData?.getData('text/plain'), adapter.getParser())
    if (!lines) return
    e.preventDefault()
    e.stopImmediatePropagation()
    pasteLines(adapter, editor, lines)
  }, true)
}

type MenuItemLike = { type?: string; text?: string; onClick?: (...args: unknown[]) => unknown; main?: unknown; items?: unknown[] }

/** The editor's context menu with its Paste buttons taking plain lines as an array (the menu is
 * still in the component's English here; it is translated afterwards). */
export function wrapContextPaste<T>(items: T[], adapter: PasteAdapter): T[] {
  const wrap = (item: unknown): unknown => {
    if (typeof item !== 'object' || item === null) return item
    const it = item as MenuItemLike
    if (it.type === 'button' && it.text === 'Paste' && typeof it.onClick === 'function') {
      const own = it.onClick
      return { ...it, onClick: (...args: unknown[]) => void pasteFromClipboard(adapter, () => own(...args)) }
    }
    if (it.main === undefined && !Array.isArray(it.items)) return item
    const copy: MenuItemLike = { ...it }
    if (it.main !== undefined) copy.main = wrap(it.main)
    if (Array.isArray(it.items)) copy.items = it.items.map(wrap)
    return copy
  }
  return items.map(wrap) as T[]
}

async function pasteFromClipboard(adapter: PasteAdapter, fallback: () => void): Promise<void> {
  let text: string
  try {
    text = await navigator.clipboard.readText()
  } catch {
    fallback()
    return
  }
  const editor = adapter.getEditor()
  const lines = linesFromPaste(text, adapter.getParser())
  if (!lines || !editor) {
    fallback()
    return
  }
  pasteLines(adapter, editor, lines)
}

/** Fills the paste slot of the feature registry. */
export function installPaste(): void {
  installFeature('paste', {
    hookPasteLines: (host, panel) => hookPasteLines(host, pasteAdapter(panel)),
    wrapContextPaste: (items, panel) => wrapContextPaste(items, pasteAdapter(panel)),
  })
}
