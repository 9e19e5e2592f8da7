/** Late-bound operations of the panel: the tool buttons, the workspace store, the desktop bridge
 * and compare mode live in modules that load after the panel module (or not at all, outside the
 * host). Those modules install their functions here; until then each is a safe no-op. */
import type { Panel } from './panel'
import { decodeText, isCsvName } from '../exchange/decode'

type Maybe<T> = T | null | undefined

export interface DesktopLike {
  updateTitle(): void
}

export const wiring = {
  openFileDialog: (_id?: string): unknown => undefined,
  /** Opens a document from an address; the target list offers `defaultTarget` first. */
  openUrlDialog: (_defaultTarget?: string): unknown => undefined,
  csvExportDialog: (_panel: Panel): unknown => undefined,
  xlsxExportDialog: (_panel: Panel): unknown => undefined,
  saveAsDialog: (_panel: Panel): void => {},
  formatPanel: (_panel: Panel, _kind: 'format' | 'smart' | 'compact'): void => {},
  repairPanel: (_panel: Panel): void => {},
  schemaDialog: (_panel: Panel): void => {},
  moreMenu: (_panel: Panel, _anchor: HTMLElement): void => {},
  openLocalFile: (_file: File): void => {},
  /** The workspace store's answer: true while the tab can be restored from the store. */
  persist: (_panel: Panel, _text: string): boolean => true,
  desktop: (): Maybe<DesktopLike> => null,
  compareOn: (): boolean => false,
  scheduleCompareRefresh: (): void => {},
  diffClassNames: (_panel: Panel) => (_path: unknown, _value: unknown): string | undefined => undefined,
  replaceContent: (_targetId: string, _content: { json: unknown }, _parser: unknown): void => {},
  /** The document's text in a save layout (formatted, smart or compact). */
  serialize: (panel: Panel, _kind?: string): string => panel.lastText,
  /** Saves to the panel's file; answers false when nothing was saved. */
  quickSave: async (_panel: Panel): Promise<boolean | void> => false,
  applySchema: async (_panel: Panel, _spec: unknown, _opts?: { quiet?: boolean }): Promise<void> => {},
  toggleCompare: (_on?: boolean): void => {},
  gotoDiff: (_step: number): void => {},
  refreshCompare: (): void => {},
  decodeText,
  isCsvName,
  csvImportDialog: (..._args: unknown[]): unknown => undefined,
  hookPasteLines: (_host: HTMLElement, _panel: Panel): void => {},
  wrapContextPaste: (items: any[], _panel: Panel): any[] => items,
}
