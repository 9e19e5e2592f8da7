/** Installs opening, saving, import and export as the exchange feature. */
import { installFeature, unavailable } from '../shell/features'
import { decodeText, isCsvName } from './decode'
import { openFileDialog, openLocalFile, openUrlDialog } from './open'
import { quickSave, saveAsDialog, serialize } from './save'

export function installExchange(): void {
  installFeature('exchange', {
    openFileDialog,
    openUrlDialog,
    openLocalFile,
    serialize,
    quickSave,
    saveAsDialog,
    decodeText,
    isCsvName,
    csvImportDialog: unavailable('exchange'),
    csvExportDialog: unavailable('exchange'),
    xlsxExportDialog: unavailable('exchange'),
  })
}
