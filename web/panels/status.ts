/** The panel's status bar: the document's size, its validity and schema, the parser, the save. */
import { isContentParseError } from 'vanilla-jsoneditor'
import { formatSize } from '../kit/util'
import { t } from '../i18n/i18n'
import { schemaLabel } from './schema-spec'
import { accepts, nativeParser } from '../json/parsers'
import { editorParser, heldContent } from './content'
import type { Panel } from '../base/panel-shape'

/** From this many characters on, the status bar shows the character count, not UTF-8 bytes. */
export const BYTE_COUNT_MAX_CHARS = 5_000_000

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
