/** The XLSX export dialog. The writer (with its ZIP library) is loaded on the first save. */
import { h } from '../kit/dom'
import { openModal } from '../kit/modal'
import { toast } from '../kit/toast'
import { errorText } from '../kit/util'
import { getLang, t } from '../i18n/i18n'
import { activePanel, type Panel } from '../panels/panel'
import { checkbox, documentRows, flattenChoice } from './csv-dialogs'
import { exportName, xlsxFileName } from './names'
import { tableColumns } from './paths'
import { saveData } from './save'

const SHEET_NAME_MAX_CHARS = 31

/** The XLSX export dialog: header, flattening, sheet and file name, the table's size; saves the
 * workbook without changing the document. */
export function xlsxExportDialog(panel: Panel | undefined = activePanel()): void {
  const doc = documentRows(panel)
  if (!doc) return
  const { rows } = doc

  const header = checkbox('csvi.header', true)
  const flatten = flattenChoice()
  const sheet = h('input', { type: 'text', class: 'input', maxlength: SHEET_NAME_MAX_CHARS })
  sheet.value = getLang() === 'ru' ? 'Данные' : 'Data'
  const nameInput = h('input', { type: 'text', class: 'input' })
  nameInput.value = exportName(panel?.name, '.xlsx')
  const info = h('p', { class: 'note' })
  const error = h('p', { class: 'form-error', hidden: true })

  const refresh = () => {
    try {
      info.textContent = t('csve.cols', { n: tableColumns(rows, flatten.test()).length, m: rows.length })
    } catch (err) {
      info.textContent = errorText(err)
    }
  }
  flatten.objects.box.addEventListener('change', refresh)
  flatten.arrays.box.addEventListener('change', refresh)

  const save = async (): Promise<false | void> => {
    let blob: Blob
    let mime: string
    try {
      const { jsonToXlsx, XLSX_MIME } = await import('./xlsx-writer')
      const { data } = jsonToXlsx(rows, { flatten: flatten.test(), header: header.box.checked, sheetName: sheet.value })
      blob = new Blob([data as BlobPart], { type: XLSX_MIME })
      mime = XLSX_MIME
    } catch (err) {
      error.hidden = false
      error.textContent = t('xlsx.error', { msg: errorText(err) })
      return false
    }
    // The dialog closes at once; inside the host the save dialog and its errors follow.
    Promise.resolve(saveData(blob, xlsxFileName(nameInput.value), mime))
      .catch((err: unknown) => toast(errorText(err), { type: 'error' }))
  }

  openModal({
    title: t('xlsx.title'),
    wide: true,
    body: h('div', { class: 'form' },
      doc.notArray && h('p', { class: 'form-warn' }, t('csve.notArray')),
      header.label, flatten.objects.label, flatten.arrays.label,
      h('div', { class: 'grid2' },
        h('label', null, t('xlsx.sheet'), sheet),
        h('label', null, t('save.name'), nameInput)),
      info,
      h('p', { class: 'note' }, t('xlsx.note')),
      error),
    buttons: [{ text: t('dlg.saveFile'), primary: true, onClick: save }],
  })
  refresh()
}
