/** The CSV import and export dialogs, and the delimiter list they share. The reading, writing and
 * encoding happen in csv-import.ts and csv-export.ts; these dialogs only gather the choices. */
import { copyText } from '../kit/clipboard'
import { h } from '../kit/dom'
import { openModal } from '../kit/modal'
import { toast } from '../kit/toast'
import { debounce, errorText } from '../kit/util'
import { indentStr } from '../base/settings'
import { optionalFeature, type CsvImportInput } from '../base/features'
import { t } from '../i18n/i18n'
import { activePanel, panels, scheduleAutosave, setText, tryGetJSON, type Panel } from '../panels/panel'
import { countRecords, type CountAnswer, type CountRequest, type CountResult } from './csv-count'
import { CSV_ENCODINGS, encodeCsv, isUnusableDelimiter, MANY_COLUMNS, previewOf, rowsToCsv } from './csv-export'
import { CSV_IMPORT_ENCODINGS, detectCsvEncoding, parseCsv, resolveDelimiter, type CsvParseOptions } from './csv-import'
import { decodeText } from './decode'
import { csvImportName, exportName } from './names'
import { targetSelect } from './open'
import { tableColumns, flattenPredicate } from './paths'
import { toPlainJson } from '../json/plain-json'
import { saveData } from './save'

/** The delimiter a custom field stands for while it is empty. */
const EMPTY_CUSTOM_DELIMITER = ','
const SOURCE_PLACEHOLDER = 'id;имя;город\n1;Анна;Москва'
const SOURCE_ACCEPT = '.csv,.tsv,.txt,text/csv'
const DEFAULT_CSV_NAME = 'data.csv'
/** Texts up to this long are counted at once on the page; longer ones after a pause in typing,
 * by a worker, so that a keystroke in a large text never waits for a whole parse. */
export const SYNC_COUNT_MAX_CHARS = 262_144
export const COUNT_DEBOUNCE_MS = 250

export interface DelimiterPicker {
  select: HTMLSelectElement
  custom: HTMLInputElement
  /** The select and the custom field in one row. */
  row: HTMLElement
  /** The chosen delimiter: the custom character while "custom" is chosen, else the option
   * ("auto" included). */
  value(): string
}

/** The delimiter list: "auto" (when asked for), comma, semicolon, tab, pipe, or a custom
 * character typed into the field beside it. */
export function delimiterPicker(withAuto: boolean): DelimiterPicker {
  const options: [string, string][] = [
    ...(withAuto ? [['auto', 'csvi.auto'] as [string, string]] : []),
    [',', 'csvi.comma'], [';', 'csvi.semicolon'], ['\t', 'csvi.tab'], ['|', 'csvi.pipe'], ['custom', 'csvi.custom'],
  ]
  const select = h('select', { class: 'input' }, options.map(([value, key]) => h('option', { value }, t(key))))
  const custom = h('input', { type: 'text', class: 'input small', maxlength: 1, hidden: true })
  const showCustom = () => {
    custom.hidden = select.value !== 'custom'
  }
  select.addEventListener('change', showCustom)
  return {
    select,
    custom,
    row: h('div', { class: 'row' }, select, custom),
    value: () => (select.value === 'custom' ? custom.value || EMPTY_CUSTOM_DELIMITER : select.value),
  }
}

/** A checkbox in its label. */
export function checkbox(key: string, checked: boolean): { box: HTMLInputElement; label: HTMLLabelElement } {
  const box = h('input', { type: 'checkbox', checked })
  return { box, label: h('label', { class: 'check' }, box, t(key)) }
}

/** Counts records: small texts at once, large ones debounced in a worker (on the page when no
 * worker can be started). Only the answer to the latest request is shown. */
function recordCounter(read: () => { text: string; options: CsvParseOptions }, show: (result: CountResult) => void) {
  let worker: Worker | null = null
  let latest = 0
  let busy = false

  const inWorker = () => {
    const { text, options } = read()
    const id = ++latest
    // A parse of a text that has changed since is of no use: start over.
    if (busy) {
      worker?.terminate()
      worker = null
    }
    try {
      worker ??= new Worker(new URL('./csv-count.worker.ts', import.meta.url), { type: 'module' })
    } catch {
      show(countRecords(text, options))
      return
    }
    worker.onmessage = (event: MessageEvent<CountAnswer>) => {
      if (event.data.id !== latest) return
      busy = false
      show(event.data.result)
    }
    worker.onerror = () => {
      busy = false
      if (id === latest) show(countRecords(text, options))
    }
    busy = true
    const bytes = new TextEncoder().encode(text)
    worker.postMessage({ id, bytes, options } satisfies CountRequest, [bytes.buffer])
  }
  const later = debounce(inWorker, COUNT_DEBOUNCE_MS)

  return {
    refresh(length: number) {
      if (length > SYNC_COUNT_MAX_CHARS) {
        later()
        return
      }
      later.cancel()
      latest++
      const { text, options } = read()
      show(countRecords(text, options))
    },
    dispose() {
      later.cancel()
      worker?.terminate()
      worker = null
    },
  }
}

/** The CSV import dialog: the source text (typed, pasted, from a file or from the bytes it is
 * opened with), its encoding, delimiter and options, a live record count, and Load. */
export function csvImportDialog({ buffer, text, name, mode = 'table' }: CsvImportInput = {}): void {
  let bytes: Uint8Array | null = buffer ?? null
  let fileName: string | null = name ?? null

  const source = h('textarea', { class: 'input mono', rows: 8, spellcheck: 'false', placeholder: SOURCE_PLACEHOLDER })
  const file = h('input', { type: 'file', accept: SOURCE_ACCEPT })
  const delimiter = delimiterPicker(true)
  const encoding = h('select', { class: 'input' }, CSV_IMPORT_ENCODINGS.map((e) => h('option', { value: e.value }, e.label)))
  const header = checkbox('csvi.header', true)
  const nested = checkbox('csvi.nested', true)
  const types = checkbox('csvi.types', true)
  const target = targetSelect()
  const count = h('p', { class: 'note' })

  const options = (text: string): CsvParseOptions => ({
    header: header.box.checked,
    delimiter: resolveDelimiter(delimiter.value(), text),
    nested: nested.box.checked,
    types: types.box.checked,
  })
  const show = (result: CountResult) => {
    // Unchanged classes are not set again: a new style lays out the whole dialog, and with it
    // a long source text.
    const kind = result.kind === 'error' ? 'form-error' : 'note'
    if (count.className !== kind) count.className = kind
    count.textContent = result.kind === 'rows' ? t('csvi.rows', { n: result.n }) : result.kind === 'error' ? result.message : ''
  }
  const counter = recordCounter(() => ({ text: source.value, options: options(source.value) }), show)
  const recount = () => counter.refresh(source.textLength)

  const takeBytes = (next: Uint8Array) => {
    bytes = next
    const detected = detectCsvEncoding(next)
    encoding.value = detected.encoding
    source.value = detected.text
  }
  if (bytes) takeBytes(bytes)
  else if (text) source.value = text

  source.addEventListener('input', recount)
  for (const box of [header.box, nested.box, types.box]) box.addEventListener('change', recount)
  delimiter.select.addEventListener('change', recount)
  delimiter.custom.addEventListener('input', recount)
  encoding.addEventListener('change', () => {
    if (bytes) source.value = decodeText(bytes, encoding.value)
    recount()
  })
  file.addEventListener('change', async () => {
    const chosen = file.files?.[0]
    if (!chosen) return
    try {
      takeBytes(new Uint8Array(await chosen.arrayBuffer()))
      fileName = chosen.name
    } catch (err) {
      toast(errorText(err), { type: 'error' })
    }
    recount()
  })

  const load = (): false | void => {
    let records: unknown[]
    try {
      records = parseCsv(source.value, options(source.value))
    } catch (err) {
      show({ kind: 'error', message: errorText(err) })
      return false
    }
    const docName = csvImportName(fileName)
    const json = JSON.stringify(records, null, indentStr())
    const panel = target.value !== 'new' && Object.hasOwn(panels, target.value) ? panels[target.value] : undefined
    try {
      if (!panel) {
        optionalFeature('tabs')?.openDoc({ text: json, name: docName, mode })
        return
      }
      // Replaced by an import, the document is an edit of that tab: no longer its file, unsaved.
      setText(panel, json, { name: docName, mode })
      panel.dirty = true
      optionalFeature('tabs')?.changed(panel)
      optionalFeature('desktop')?.updateTitle()
      scheduleAutosave(panel)
    } catch (err) {
      // The dialog stays, with the reason where the count stood.
      show({ kind: 'error', message: errorText(err) })
      return false
    }
  }

  openModal({
    title: t('csvi.title'),
    wide: true,
    body: h('div', { class: 'form' },
      h('label', null, t('csvi.source'), source, h('div', { class: 'row' }, file)),
      h('div', { class: 'grid2' },
        h('label', null, t('csvi.delimiter'), delimiter.row),
        h('label', null, t('csvi.encoding'), encoding)),
      header.label, nested.label, types.label,
      h('label', null, t('dlg.target'), target),
      count),
    buttons: [{ text: t('dlg.load'), primary: true, onClick: load }],
    onClose: () => counter.dispose(),
  })
  recount()
}

/** The document's rows and whether it was wrapped into one, or null (with the invalid-document
 * toast shown) when it does not parse. */
export function documentRows(panel: Panel | undefined): { rows: unknown[]; notArray: boolean } | null {
  if (!panel) return null
  const got = tryGetJSON(panel)
  if (!got.ok) return null
  const value = toPlainJson(got.json)
  return Array.isArray(value) ? { rows: value, notArray: false } : { rows: [value], notArray: true }
}

/** The two flatten checkboxes of the exports; `test()` is the flatten test they make. */
export function flattenChoice() {
  const objects = checkbox('csve.flatten', true)
  const arrays = checkbox('csve.flattenArrays', false)
  return { objects, arrays, test: () => flattenPredicate(objects.box.checked, arrays.box.checked) }
}

/** The CSV export dialog: delimiter, encoding, header and flattening, a preview and the table's
 * size; copies the text or saves the file. The document itself is never changed. */
export function csvExportDialog(panel: Panel | undefined = activePanel()): void {
  const doc = documentRows(panel)
  if (!doc) return
  const { rows } = doc

  const delimiter = delimiterPicker(false)
  delimiter.select.value = ';'
  const encoding = h('select', { class: 'input' }, CSV_ENCODINGS.map((e) => h('option', { value: e }, t('csve.' + e))))
  const header = checkbox('csvi.header', true)
  const flatten = flattenChoice()
  const manyCols = h('p', { class: 'form-warn', hidden: true })
  const preview = h('textarea', { class: 'input mono', rows: 10, readonly: true, spellcheck: 'false' })
  const info = h('p', { class: 'note' })
  const nameInput = h('input', { type: 'text', class: 'input' })
  nameInput.value = exportName(panel?.name, '.csv')
  let generated = ''

  const generate = () => {
    if (isUnusableDelimiter(delimiter.value())) {
      info.textContent = t('csve.badDelimiter')
      return
    }
    try {
      const test = flatten.test()
      const columns = tableColumns(rows, test)
      const csv = rowsToCsv(rows, { header: header.box.checked, delimiter: delimiter.value(), flatten: test }, columns)
      info.textContent = t('csve.cols', { n: columns.length, m: rows.length })
      manyCols.hidden = columns.length <= MANY_COLUMNS
      manyCols.textContent = manyCols.hidden ? '' : t('csve.manyCols', { n: columns.length })
      preview.value = previewOf(csv)
      generated = csv
    } catch (err) {
      info.textContent = errorText(err)
    }
  }
  for (const box of [header.box, flatten.objects.box, flatten.arrays.box]) box.addEventListener('change', generate)
  delimiter.select.addEventListener('change', generate)
  delimiter.custom.addEventListener('input', generate)

  const save = () => {
    const { bytes, type } = encodeCsv(generated, encoding.value)
    const name = nameInput.value.trim() || DEFAULT_CSV_NAME
    // The dialog closes at once; inside the host the save dialog and its errors follow.
    Promise.resolve(saveData(new Blob([bytes as BlobPart], { type }), name, type))
      .catch((err: unknown) => toast(errorText(err), { type: 'error' }))
  }

  openModal({
    title: t('csve.title'),
    wide: true,
    body: h('div', { class: 'form' },
      doc.notArray && h('p', { class: 'form-warn' }, t('csve.notArray')),
      h('div', { class: 'grid2' },
        h('label', null, t('csvi.delimiter'), delimiter.row),
        h('label', null, t('csvi.encoding'), encoding)),
      header.label, flatten.objects.label, flatten.arrays.label,
      manyCols,
      h('label', null, t('csve.preview'), preview),
      info,
      h('label', null, t('save.name'), nameInput)),
    buttons: [
      { text: t('dlg.copy'), onClick: () => { void copyText(generated); return false } },
      { text: t('dlg.saveFile'), primary: true, onClick: save },
    ],
  })
  generate()
}
