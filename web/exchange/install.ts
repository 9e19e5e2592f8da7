/** Installs opening, saving and the panel tools into the panel's late-bound operations. */
import { wiring } from '../panels/wiring'
import { formatPanel, moreMenu, repairPanel } from '../panels/tools'
import { decodeText, isCsvName } from './decode'
import { openFileDialog, openLocalFile, openUrlDialog } from './open'
import { quickSave, saveAsDialog, serialize } from './save'

Object.assign(wiring, {
  openFileDialog,
  openUrlDialog,
  openLocalFile,
  decodeText: (bytes: Uint8Array) => decodeText(bytes),
  isCsvName: (name: string, mediaType?: string) => isCsvName(name, mediaType),
  serialize,
  quickSave,
  saveAsDialog,
  formatPanel,
  repairPanel,
  moreMenu,
} satisfies Partial<typeof wiring>)
