/** The tools that act on a panel's whole document: format, smart format, compact, repair, escape,
 * unescape, copy, copy escaped, clear, and the panel's "more" menu that gathers them. */
import { h } from '../kit/dom'
import type { IconName } from '../kit/icons'
import { openModal } from '../kit/modal'
import { showDropdown, type DropdownItem } from '../kit/dropdown'
import { report, toast } from '../kit/toast'
import { errorText } from '../kit/util'
import { copyText } from '../kit/clipboard'
import { Settings, layoutSettings } from '../base/settings'
import { feature, installFeature, type Command } from '../base/features'
import { t } from '../i18n/i18n'
import { documentContent, editorParser, getText, keepFocus, keepLayout, onEditorChange, setMode, settleEditor, tryGetJSON, INVALID_TOAST_MS, type Panel } from './panel'
import { escapedDocument, layoutValue, repairText, unescapeDocument, unescapeDocumentAway, type FormatKind, type RepairOutcome, type UnescapeOutcome } from '../json/json-tools'
import { whileBusy } from './busy'
import { LAYOUT_AWAY_MIN_CHARS, warmLayoutAway } from '../json/layout-away'

export type { FormatKind }

export const REPAIRED_TOAST_MS = 4000
export const NOT_STRING_TOAST_MS = 4000
export const UNESCAPE_INVALID_TOAST_MS = 4000

/** Replaces the editor's text so that the change can be undone, keeps its layout, and reports it
 * as an edit. A text written from a value (`from`) is valid as it stands: the panel's parser
 * takes that value as the text's own, and without a schema to check there is nothing to
 * validate, so the document is not parsed again only to learn what is known. */
function replaceText(panel: Panel, text: string, from?: { value: unknown }): void {
  const editor = panel.editor
  if (!editor) return
  if (from) editorParser(panel).vouch(text, from.value)
  editor.update({ text })
  keepLayout(panel)
  onEditorChange(panel, undefined, { contentErrors: from && !panel.validator ? undefined : editor.validate() })
}

/** Runs a tool on the panel's document; a large one shows the panel busy while it runs. */
function toolOn(panel: Panel, work: () => Promise<void> | void): Promise<void> | void {
  return whileBusy(panel.el, panel.lastText.length, work)
}

/** Formats, smart-formats or compacts the document and shows it in the text view. */
export function formatPanel(panel: Panel, kind: FormatKind): Promise<void> | void {
  return toolOn(panel, () => format(panel, kind))
}

function format(panel: Panel, kind: FormatKind): void {
  const read = tryGetJSON(panel)
  if (!read.ok || !panel.editor) return
  let text: string
  try {
    // The panel's parser as its editor has it: a document read from a text is laid out from it.
    text = layoutValue(read.json, kind, editorParser(panel), layoutSettings())
  } catch (err) {
    // A layout too long to hold: the document stays as it is.
    toast(errorText(err), { type: 'error' })
    return
  }
  // The text view first: a replacement made there is a step of its own undo history. It does not
  // offer to format the text it opens with, which is replaced at once.
  keepFocus(panel, () => {
    if (panel.mode !== 'text') setMode(panel, 'text', { askToFormat: false })
    replaceText(panel, text, { value: read.json })
  })
}

/** Formats a valid document; repairs an invalid one in place (undoable), or says why it cannot. */
export function repairPanel(panel: Panel): Promise<void> | void {
  return toolOn(panel, () => repair(panel))
}

function repair(panel: Panel): void {
  const content = documentContent(panel)
  const parser = editorParser(panel)
  // A value, or a text the editor has parsed, is valid as it stands. Any other text is parsed here
  // once, through the parser that remembers it, so that formatting a valid one does not parse it
  // again.
  const outcome: RepairOutcome = content.text === undefined || parser.known(content.text)
    ? { kind: 'valid' }
    : repairText(content.text, parser, Settings.indent)
  if (outcome.kind === 'valid') {
    format(panel, 'format')
    toast(t('st.valid'), { type: 'info' })
  } else if (outcome.kind === 'repaired') {
    replaceText(panel, outcome.text, { value: outcome.value })
    toast(t('toast.repaired'), { type: 'ok', timeout: REPAIRED_TOAST_MS })
  } else {
    toast(t('toast.cantRepair', { msg: outcome.message }), { type: 'error', timeout: INVALID_TOAST_MS })
  }
}

/** The compact document as one JSON string literal and that literal's value, or null (after the
 * invalid toast). */
function escaped(panel: Panel): { text: string; value: string } | null {
  const read = tryGetJSON(panel)
  if (!read.ok) return null
  return escapedDocument(read.json, editorParser(panel))
}

/** The document becomes one JSON string holding its compact text. */
export function escapePanel(panel: Panel): Promise<void> | void {
  return toolOn(panel, () => {
    const literal = escaped(panel)
    if (literal) replaceText(panel, literal.text, { value: literal.value })
  })
}

/** A document that is one string becomes the JSON that string holds, formatted. */
export function unescapePanel(panel: Panel): Promise<void> | void {
  return toolOn(panel, () => unescape(panel))
}

function unescape(panel: Panel): Promise<void> | void {
  const read = tryGetJSON(panel)
  const editor = panel.editor
  if (!read.ok) return
  const away = unescapeDocumentAway(read.json, panel.parser, Settings.indent)
  if (!away) {
    showUnescaped(panel, unescapeDocument(read.json, panel.parser, Settings.indent))
    return
  }
  const edits = panel.edits
  return away.then((outcome) => {
    // As for a layout made away: what the user has done meanwhile stays.
    settleEditor(panel)
    if (panel.editor === editor && panel.edits === edits) showUnescaped(panel, outcome)
  })
}

function showUnescaped(panel: Panel, outcome: UnescapeOutcome): void {
  if (outcome.kind === 'notString') {
    toast(t('toast.notString'), { type: 'warn', timeout: NOT_STRING_TOAST_MS })
  } else if (outcome.kind === 'invalid') {
    toast(t('toast.invalid', { msg: outcome.message }), { type: 'error', timeout: UNESCAPE_INVALID_TOAST_MS })
  } else {
    replaceText(panel, outcome.text, { value: outcome.value })
  }
}

export function copyPanel(panel: Panel): Promise<void> {
  return copyText(getText(panel))
}

export function copyEscaped(panel: Panel): Promise<void> | void {
  const literal = escaped(panel)
  if (literal) return copyText(literal.text)
}

/** Asks before clearing; a clear starts a fresh undo history, so it cannot be undone. */
export function clearPanel(panel: Panel): Promise<boolean> {
  return new Promise((resolve) => {
    let answered = false
    const answer = (yes: boolean) => {
      if (answered) return
      answered = true
      if (yes && panel.editor) {
        panel.editor.set({ text: '' })
        onEditorChange(panel, undefined, {})
      }
      resolve(yes && Boolean(panel.editor))
    }
    openModal({
      title: t('more.clear'),
      body: h('p', null, t('confirm.clear')),
      buttons: [{ text: t('more.clear'), primary: true, onClick: () => answer(true) }],
      // Any other way out of the dialog is a no, heard after a button's own answer.
      onClose: () => setTimeout(() => answer(false), 0),
    })
  })
}

/** The rows of a panel's "more" menu, in their groups. */
export function moreMenuItems(panel: Panel): DropdownItem[] {
  return [
    ['more.copy', () => report(() => copyPanel(panel))],
    ['more.copyEscaped', () => report(() => copyEscaped(panel))],
    ['more.escape', () => report(() => escapePanel(panel))],
    ['more.unescape', () => report(() => unescapePanel(panel))],
    null,
    ['more.openUrl', () => report(() => feature('exchange').openUrlDialog(panel.side))],
    ['menu.importCsv', () => report(() => feature('exchange').csvImportDialog({ target: panel.side }))],
    ['more.exportCsv', () => report(() => feature('exchange').csvExportDialog(panel))],
    ['more.exportXlsx', () => report(() => feature('exchange').xlsxExportDialog(panel))],
    null,
    ['tabs.copyTo', () => report(() => feature('tabs').copyToDialog(panel))],
    ['tabs.transformNew', () => report(() => feature('tabs').transformToNew(panel))],
    ['tabs.duplicate', () => report(() => feature('tabs').duplicate(panel.side))],
    null,
    ['menu.saveAs', () => report(() => feature('exchange').saveAsDialog(panel))],
    ['more.clear', () => report(() => clearPanel(panel))],
  ]
}

export function moreMenu(panel: Panel, anchor: HTMLElement): void {
  // The menu holds the unescape: a long document's is laid out by the worker.
  if (panel.lastText.length >= LAYOUT_AWAY_MIN_CHARS) warmLayoutAway()
  showDropdown(anchor, moreMenuItems(panel))
}

/** The tools' buttons and keys; the keys are listed in the hotkeys dialog in this order. */
export const toolCommands: readonly Command<IconName>[] = [
  {
    id: 'format', key: 'btn.format', icon: 'format', toolbar: { section: 'document' },
    chord: { code: 'KeyF', mod: false, alt: true, shift: true },
    run: (panel) => formatPanel(panel, 'format'),
  },
  {
    id: 'compact', key: 'btn.compact', icon: 'compact', toolbar: { section: 'document', classes: 'icon-only' },
    chord: { code: 'KeyM', mod: false, alt: true, shift: true },
    run: (panel) => formatPanel(panel, 'compact'),
  },
  {
    id: 'smart', key: 'btn.smart', icon: 'smart', toolbar: { section: 'document', classes: 'icon-only', before: 'compact' },
    chord: { code: 'KeyS', mod: false, alt: true, shift: true },
    run: (panel) => formatPanel(panel, 'smart'),
  },
  {
    id: 'repair', key: 'btn.repair', icon: 'repair', toolbar: { section: 'document' },
    chord: { code: 'KeyR', mod: false, alt: true, shift: true }, helpKey: 'hk.repair',
    run: (panel) => repairPanel(panel),
  },
]

/** Installs the panel's JSON tools. */
export function installTools(): void {
  installFeature('tools', { commands: toolCommands, moreMenu })
}
