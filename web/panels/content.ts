/** What a panel's editor component holds, read as the user sees it or as the component has been
 * told it, and whether a save wrote the document as it is now. */
import { toast } from '../kit/toast'
import { indentStr } from '../base/settings'
import { t } from '../i18n/i18n'
import { watchParser, type JsonParser, type WatchedParser } from '../json/parsers'
import { takeSaveTurn } from './save-turn'
import { closeField, openFieldIn, unreportedText } from './editor-adapter'
import { panels } from './registry'
import type { Panel } from '../base/panel-shape'

export const INVALID_TOAST_MS = 7000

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
export function heldContent(panel: Panel): { json?: unknown; text?: string } {
  const content = panel.editor?.get() as { json?: unknown; text?: unknown } | undefined
  if (!content) return { text: panel.lastText }
  if ('json' in content && content.json !== undefined) return { json: content.json }
  return { text: typeof content.text === 'string' ? content.text : '' }
}

export function textOf(panel: Panel, content: { json?: unknown; text?: string }, indent: number | string): string {
  if (content.text !== undefined) return content.text
  return editorParser(panel).stringify(content.json, null, indent) ?? ''
}

/** The open field of a key or value being edited in the tree or the table, if any. */
function openField(panel: Panel): HTMLElement | null {
  if (panel.mode === 'text') return null
  return openFieldIn(panel.editorEl)
}

/** Hands the text view's late report over now: the component tells of typing only after a pause.
 * Its validation takes the pending report first, as one step of its undo history, and the change
 * comes back through `onEditorChange` like any edit. Answers whether there was typing to take. */
function takeTyping(panel: Panel): boolean {
  if (panel.mode !== 'text' || !panel.editor || unreportedText(panel.editor, panel.editorEl) === undefined) return false
  panel.editor.validate()
  return true
}

const settling = new WeakSet<Panel>()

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
    if (field) closeField(panel.editor, field)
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
