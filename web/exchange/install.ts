/** Installs opening, saving, import and export as the exchange feature. */
import type { IconName } from '../kit/icons'
import { installFeature, type Command } from '../base/features'
import { csvExportDialog, csvImportDialog } from './csv-dialogs'
import { decodeText, isCsvName } from './decode'
import { openFileDialog, openLocalFiles, openUrlDialog } from './open'
import { quickSave, saveAsDialog, serialize } from './save'
import { xlsxExportDialog } from './xlsx-dialog'

/** The tool bar's open and save buttons; the save button asks where to save. */
const exchangeCommands: readonly Command<IconName>[] = [
  {
    id: 'open', key: 'btn.open', icon: 'open', toolbar: { section: 'file', classes: 'icon-only' },
    run: (panel) => openFileDialog(panel.side),
  },
  {
    id: 'saveAs', key: 'btn.save', icon: 'save', toolbar: { section: 'file', classes: 'icon-only' },
    run: (panel) => saveAsDialog(panel),
  },
]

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
    commands: exchangeCommands,
  })
}
