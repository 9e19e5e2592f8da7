/**
 * Every reach into the editor component past its public API: its markup (class names), the text
 * view's CodeMirror view, and the behaviour of its fields and questions that the page depends on.
 *
 * Written for vanilla-jsoneditor 3.13.0 (as pinned in package.json). A new version of the
 * component must be looked at here first, and in the Russian layer (web/i18n/editor-ru*.ts), which
 * sits below the panels and keeps its own list of the component's texts and the classes they sit in.
 */
import { forceParsing } from '@codemirror/language'
import { EditorView } from '@codemirror/view'
import { createJSONEditor, type JsonEditor, type JSONEditorPropsOptional } from 'vanilla-jsoneditor'
import { isFoldKey } from './text-folding'
import type { Mode } from '../base/modes'

/** The component's dialogs and its popups (menus, pickers): while one is open, Escape is theirs. */
export const EDITOR_POPUPS = '.jse-modal, .jse-absolute-popup'
/** The tree and the table views. */
export const TREE_OR_TABLE_VIEW = '.jse-tree-mode, .jse-table-mode'
/** The find and replace box of the tree and the table views. */
export const VIEW_SEARCH_BOX = '.jse-search-box'
/** Parts of the component whose text fields take a paste as text: its dialogs, the find and
 * replace bar and the path bar. */
export const TEXT_PARTS = '.jse-modal, .jse-search-box, .jse-navigation-bar'
/** The scrolling content of a tree view. */
export const TREE_CONTENTS = '.jse-main > * > .jse-contents'
/** The text view's editor element. */
const TEXT_VIEW = '.cm-editor'
/** The open field of a key or value being edited in the tree or the table. */
const OPEN_FIELD = '.jse-editable-div'

// The component's text view asks "Do you want to format the JSON?" over a text on one line until
// the question is answered or its own Compact runs (which answers it). The component reads its
// askToFormat once, when the text view is made, and has no other way in: this can go when it has
// one.
const FORMAT_QUESTION_NO = '.jse-text-mode .jse-message.jse-success .jse-actions button:last-child'

/** Calls `then` once the component inside `host` shows the view `mode`. A mode given through its
 * props is drawn before `updateProps` returns (the component flushes its changes), so that `then`
 * runs at once; its `onChangeMode` tells only of the switches its own menu makes. */
export function whenViewShown(host: HTMLElement, mode: Mode, then: () => void): void {
  const shown = () => host.querySelector(`.jse-${mode}-mode`) !== null
  if (shown()) {
    then()
    return
  }
  const watch = new MutationObserver(() => {
    if (!shown()) return
    watch.disconnect()
    then()
  })
  watch.observe(host, { childList: true, subtree: true })
}

/** Makes the component in `target`. Its own `select` does not report the selection it sets to
 * `onSelect`, so the editor's `select` is wrapped to do so. */
export function createEditor(target: HTMLElement, props: JSONEditorPropsOptional, onSelect: (selection: unknown) => void): JsonEditor {
  const editor = createJSONEditor({ target, props })
  const select = editor.select.bind(editor)
  editor.select = ((selection: any) => {
    onSelect(selection)
    return select(selection)
  }) as typeof editor.select
  return editor
}

/** The view that a button of the component's main menu switches to, or undefined for any other
 * item. */
export function menuItemMode(item: any): unknown {
  return item?.type === 'button' && String(item.className ?? '').includes('jse-group-button') ? item.text : undefined
}

/** Whether the element is the hidden input through which the tree view receives pastes. */
export function isHiddenInput(element: Element): boolean {
  return element.classList.contains('jse-hidden-input')
}

/** Whether the element is inside a text view. */
export function inTextView(element: Element): boolean {
  return element.closest(TEXT_VIEW) !== null
}

function textViewOf(dom: HTMLElement | null): EditorView | null {
  return dom ? EditorView.findFromDOM(dom) : null
}

/** The text view's own document when the component has not reported it yet (it reports typing
 * only after a short pause), else undefined. */
export function unreportedText(editor: JsonEditor, host: HTMLElement): string | undefined {
  const view = textViewOf(host.querySelector<HTMLElement>(TEXT_VIEW))
  if (!view) return undefined
  const reported = (editor.get() as { text?: unknown }).text
  if (typeof reported === 'string' && reported.length === view.state.doc.length && reported === view.state.doc.toString()) {
    return undefined
  }
  return view.state.doc.toString()
}

/** The open field of a key or value being edited in the tree or the table inside `host`, if any. */
export function openFieldIn(host: HTMLElement): HTMLElement | null {
  return host.querySelector<HTMLElement>(OPEN_FIELD)
}

/** Closes an open key or value field so that the component applies it. The component applies a
 * field that loses the focus only while the page has the focus (a window left for another one
 * keeps the field open); without it, as on a hidden page, Enter applies it. */
export function closeField(editor: JsonEditor | undefined, field: HTMLElement): void {
  if (!document.hasFocus()) {
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }))
    return
  }
  const focused = field.contains(document.activeElement)
  field.blur()
  if (focused) editor?.focus()
}

/** Keeps the layout of a text that the user's own choice wrote into the editor: the component
 * does not offer to format it (its question is answered "No thanks"). */
export function keepLayout(panel: { editorEl: HTMLElement }): void {
  panel.editorEl.querySelector<HTMLButtonElement>(FORMAT_QUESTION_NO)?.click()
}

/** Before a fold command of a text view inside `host` runs, its whole document is parsed: the
 * block to fold may reach beyond what the background parse has built, and folding every block
 * needs all of them. The parse runs only when the user asks to fold. */
export function hookFoldKeys(host: HTMLElement): void {
  host.addEventListener('keydown', (e) => {
    if (!isFoldKey(e) || !(e.target instanceof Element)) return
    const view = textViewOf(e.target.closest<HTMLElement>(TEXT_VIEW))
    if (view) forceParsing(view, view.state.doc.length, Infinity)
  }, true)
}
