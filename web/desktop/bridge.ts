/** The interface's side of the desktop host: start-up and second-launch files, native open and
 * save, the window title, close confirmation, dropped files and revealing a file. */
import type { DesktopApi } from '../base/context'
import type { DesktopContext } from '../panels/context'
import { openSources, loadedText } from '../panels/open-batch'
import type { Panel } from '../panels/panel'
import { fileNameOf, folderOf, isCsvName } from '../base/file-names'
import { TREE_MAX_DEPTH } from '../json/depth'
import type { DialogFilter, FileDropEvent, ShellApi } from './shell-api'
import { createUpdates } from './updates'
import { writeErrorText } from './write-errors'

export const FIRST_UPDATE_CHECK_MS = 5000
export const UPDATE_CHECK_EVERY_MS = 21_600_000
export const BRIDGE_ERROR_TOAST_MS = 8000

export { fileNameOf, folderOf }

/** The native dialogs' filters; the all-files label follows the page's language. */
export function dialogFilters(): { json: DialogFilter; csv: DialogFilter; all: DialogFilter } {
  const en = typeof document !== 'undefined' && document.documentElement.lang === 'en'
  return {
    json: { name: 'JSON', extensions: ['json', 'geojson', 'jsonc', 'json5', 'ndjson', 'har', 'webmanifest'] },
    csv: { name: 'CSV / TSV', extensions: ['csv', 'tsv'] },
    all: { name: en ? 'All files' : 'Все файлы', extensions: ['*'] },
  }
}

/** The window title for a document: "● " while dirty, its file or name, " — Velmor". */
export function windowTitle(panel: Pick<Panel, 'dirty' | 'path' | 'name'> | undefined): string {
  const label = (panel?.path ? fileNameOf(panel.path) : panel?.name) || 'document.json'
  return (panel?.dirty ? '● ' : '') + label + ' — Velmor'
}

export const XLSX_FILTER: DialogFilter = { name: 'Excel', extensions: ['xlsx'] }

/** A document is offered as JSON; an export (no panel) gets the filter of its own kind alone, so
 * the dialog never changes its extension. */
export function saveFilters(fileName: string, isDocument: boolean): DialogFilter[] {
  const f = dialogFilters()
  if (!isDocument && isCsvName(fileName)) return [f.csv]
  if (!isDocument && /\.xlsx$/i.test(fileName)) return [XLSX_FILTER]
  return [f.json, f.all]
}

export interface Bridge extends DesktopApi {
  /** Opens the paths in their order as one batch (one "Loaded" toast, the last one shown); a
   * path that fails is reported and the others still open. */
  openPaths(paths: string[]): Promise<void>
  installedVersion(): string
  shell: ShellApi
}

/** Wires the page to the host and answers the `DesktopApi`. */
export async function createBridge(ctx: DesktopContext, shell: ShellApi): Promise<Bridge> {
  const { tabs, toast, t } = ctx

  const reportError = (err: unknown) => {
    toast(err instanceof Error ? err.message : String(err), { type: 'error', timeout: BRIDGE_ERROR_TOAST_MS })
  }

  const reportWriteError = (err: unknown, path: string) => {
    toast(writeErrorText(err, fileNameOf(path), t), { type: 'error', timeout: BRIDGE_ERROR_TOAST_MS })
  }

  // A tab switch or a save asks for the title more than once (the tab and the workspace each
  // report a change), and each ask is a round trip to the host: only a new title is sent. One the
  // host did not take is sent again at the next ask.
  let sentTitle: string | undefined
  const updateTitle = () => {
    const title = windowTitle(ctx.activePanel())
    if (title === sentTitle) return
    sentTitle = title
    shell.setWindowTitle(title).catch(() => {
      if (sentTitle === title) sentTitle = undefined
    })
  }

  // A document this save made clean is its file now, and the text written is its text: the status
  // bar and the autosave, which do not write a clean file's document out again, read it from
  // `lastText`.
  const afterSave = (panel: Panel, written: string | Blob, clean: boolean) => {
    if (clean && typeof written === 'string') panel.lastText = written
    tabs.changed(panel)
    tabs.persist(panel, panel.lastText ?? '')
  }

  async function openPaths(paths: string[]): Promise<void> {
    // A CSV file's import dialog takes its bytes; any other file is read as text.
    await openSources(paths.map((path) => ({
      name: fileNameOf(path),
      path,
      read: async () => (ctx.isCsvName(fileNameOf(path))
        ? { csv: await shell.readFileBytes(path) }
        // How deep the text nests comes with it where the host read it from the bytes.
        : await shell.readDocument(path, ctx.decodeText, TREE_MAX_DEPTH)),
    })), {
      openBatch: () => tabs.openBatch(),
      importCsv: (buffer, name) => ctx.csvImportDialog({ target: 'new', buffer, name, mode: 'table' }),
      loaded: (names) => toast(loadedText(names, t), { type: 'info' }),
      fail: reportError,
    })
  }

  let version = ''
  try {
    version = await shell.getAppVersion()
  } catch {
    version = ''
  }

  await shell.listenHostEvent<unknown>('open-files', (payload) => {
    void openPaths(Array.isArray(payload) ? payload.filter((p): p is string => typeof p === 'string') : [])
  })

  const unlistenClose = await shell.closeRequested(async (req) => {
    let ok = false
    try {
      ok = (await tabs.confirmQuit?.()) === true
    } catch (err) {
      reportError(err)
    }
    if (!ok) req.preventDefault()
  })
  window.addEventListener('pagehide', () => {
    try {
      unlistenClose()
    } catch {
      /* the window is going away anyway */
    }
  }, { once: true })

  try {
    await shell.fileDropEvent((ev: FileDropEvent) => {
      if (ev.type !== 'drop' || !ev.paths?.length) return
      if (ev.position) {
        const ratio = window.devicePixelRatio || 1
        tabs.focusAt?.(ev.position.x / ratio, ev.position.y / ratio)
      }
      void openPaths(ev.paths)
    })
  } catch {
    /* drops are then not handled */
  }

  let startFiles: string[] = []
  try {
    const answer = await shell.invokeHostCommand<unknown>('take_open_files')
    if (Array.isArray(answer)) startFiles = answer.filter((p): p is string => typeof p === 'string')
  } catch {
    startFiles = []
  }
  if (startFiles.length) await openPaths(startFiles)

  const updates = createUpdates({
    ctx,
    checkForUpdate: (o) => shell.checkForUpdate(o),
    restartApp: () => shell.restartApp(),
    writeFileText: (path, text) => shell.writeFileText(path, text),
    installedVersion: () => version,
    afterSave,
  })
  const checkUpdates = (o: { manual: boolean } = { manual: false }) => updates.checkUpdates(o)

  const api: Bridge = {
    shell,
    installedVersion: () => version,
    openPaths,
    async open() {
      try {
        const f = dialogFilters()
        const chosen = await shell.showOpenDialog({ multiple: true, directory: false, filters: [f.json, f.csv, f.all] })
        if (Array.isArray(chosen)) await openPaths(chosen)
        else if (typeof chosen === 'string' && chosen) await openPaths([chosen])
      } catch (err) {
        reportError(err)
      }
    },
    async save(panel: Panel, text: string, utf8?: Uint8Array): Promise<boolean> {
      // The text was read just before this call; typing while the file is written stays unsaved.
      const written = ctx.beginSave(panel)
      const path = panel.path!
      try {
        await shell.writeFileText(path, text, utf8)
        const clean = written()
        updateTitle()
        afterSave(panel, text, clean)
        toast(t('toast.savedFile', { name: fileNameOf(path) }), { type: 'ok' })
        return true
      } catch (err) {
        reportWriteError(err, path)
        return false
      }
    },
    async saveAs(data: string | Blob, fileName: string, panel?: Panel): Promise<boolean> {
      const written = panel ? ctx.beginSave(panel) : undefined
      try {
        const folder = panel?.path ? folderOf(panel.path) : ''
        const path = await shell.showSaveDialog({ defaultPath: folder + fileName, filters: saveFilters(fileName, Boolean(panel)) })
        if (!path) return false
        try {
          if (typeof data === 'string') await shell.writeFileText(path, data)
          else await shell.writeFileBytes(path, new Uint8Array(await data.arrayBuffer()))
        } catch (err) {
          reportWriteError(err, path)
          return false
        }
        if (panel) {
          // A document takes the chosen file whatever its name ends with; exports pass no panel.
          panel.path = path
          const clean = written?.() ?? false
          panel.name = fileNameOf(path)
          ctx.ui.names[panel.side] = panel.name
          ctx.updateNameEl(panel)
          ctx.saveUi()
          updateTitle()
          afterSave(panel, data, clean)
        }
        toast(t('toast.savedFile', { name: fileNameOf(path) }), { type: 'ok' })
        return true
      } catch (err) {
        reportError(err)
        return false
      }
    },
    async readText(path: string): Promise<string> {
      return shell.readFileText(path, ctx.decodeText)
    },
    reveal(path: string) {
      shell.invokeHostCommand('reveal_in_folder', { path }).catch(reportError)
    },
    updateTitle,
    about: updates.about,
    checkUpdates,
  }
  updateTitle()
  setTimeout(() => checkUpdates({ manual: false }), FIRST_UPDATE_CHECK_MS)
  setInterval(() => checkUpdates({ manual: false }), UPDATE_CHECK_EVERY_MS)
  return api
}

/** The start-up wiring's entry: the bridge over the host's own page-side service. */
export async function initDesktop(ctx: DesktopContext): Promise<DesktopApi> {
  const { hostShell } = await import('./host-shell')
  return createBridge(ctx, hostShell)
}

/** Reads and decodes a file before the bridge has started (during the workspace restore). */
export async function readPathEarly(path: string, decodeText: (b: Uint8Array) => string): Promise<string> {
  const { hostShell } = await import('./host-shell')
  return hostShell.readFileText(path, decodeText)
}
