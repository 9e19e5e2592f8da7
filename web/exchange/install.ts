/** Installs opening, saving and the panel tools into the panel's late-bound operations. */
import { wiring } from '../panels/wiring'
import { formatPanel, moreMenu, repairPanel } from '../panels/tools'
import { openFileDialog, openLocalFile, openUrlDialog } from './open'
import { quickSave, saveAsDialog, serialize } from './save'

Object.assign(wiring, {
  openFileDialog,
  openUrlDialog,
  openLocalFile,
  serialize,
  quickSave,
  saveAsDialog,
  formatPanel,
  repairPanel,
  moreMenu,
} satisfies Partial<typeof wiring>)
