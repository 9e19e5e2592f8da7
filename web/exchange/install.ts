/** Installs opening, saving, import and export as the exchange feature. */
import { installFeature } from '../base/features'
import { csvExportDialog, csvImportDialog } from './csv-dialogs'
import { decodeText, isCsvName } from './decode'
import { openFileDialog, openLocalFiles, openUrlDialog } from './open'
import { quickSave, saveAsDialog, serialize } from './save'
import { xlsxExportDialog } from './xlsx-dialog'

export function installExchange(): void {
  installFeature('exchange', {
    openFileDialog,
    openUrlDialog,
    openLocalFiles,
    serialize,
    quickSave,
    saveAsDialog,
    decodeText,
    isCsvName,
    csvImportDialog,
    csvExportDialog,
    xlsxExportDialog,
  })
}
