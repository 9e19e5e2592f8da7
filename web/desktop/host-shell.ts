/** The shell's page-side interface over the host's command channel: every operation is one
 * permission-checked service command ("plugin:<service>|<command>") or a host event. */
import { invokeHostCommand, invokeHostCommandWithBytes, listenHostEvent } from './host-service'
import type { CannotInstall, CloseRequest, DownloadEvent, FileDropEvent, ShellApi, Update } from './shell-api'

export const WINDOW_LABEL = 'main'
/** The global of the host's module in the page's process: the files the host passes by descriptor. */
export const PASSED_FILES_GLOBAL = '__VELMOR_FILES__'

interface PassedFiles {
  /** The bytes of the file passed under this ticket (once), or null. */
  take(ticket: string): Uint8Array | null
  /** The same, except that well-formed UTF-8 comes as its text (a leading mark dropped). */
  takeText?(ticket: string): string | Uint8Array | null
  /** As `takeText`, the text coming with whether it nests deeper than `limit`. */
  takeDocument?(ticket: string, limit: number): { text: string; tooDeep: boolean } | Uint8Array | null
}

function passedFiles(): PassedFiles | undefined {
  const files = (globalThis as unknown as Record<string, unknown>)[PASSED_FILES_GLOBAL] as PassedFiles | undefined
  return files && typeof files.take === 'function' ? files : undefined
}

/** A file's bytes: a large one is passed to the page's process by descriptor and `take`n from there
 * (the invoke channel's answer would arrive in small pieces), a small one is the answer itself. */
async function readFile<T>(path: string, take: (files: PassedFiles, ticket: string) => T | null): Promise<Uint8Array | T> {
  const files = passedFiles()
  const answer = await invokeHostCommand<unknown>('plugin:fs|read_file', files ? { path, pass: true } : { path })
  if (answer instanceof Uint8Array) return answer
  const ticket = (answer as { passed?: unknown } | null)?.passed
  const taken = files && typeof ticket === 'string' ? take(files, ticket) : null
  if (taken === null || taken === undefined) throw new Error('unexpected answer to read_file')
  return taken
}

export function readFileBytes(path: string): Promise<Uint8Array> {
  return readFile(path, (files, ticket) => files.take(ticket))
}

/** A file's text; a passed file of well-formed UTF-8 comes decoded by the page's process. */
export async function readFileText(path: string, decode: (bytes: Uint8Array) => string): Promise<string> {
  return (await readDocument(path, decode)).text
}

/** A document's text, and with `depthLimit` whether it nests deeper than that, where the page's
 * process found out from the bytes (a passed file of well-formed UTF-8); else `tooDeep` is
 * undefined. */
export async function readDocument(path: string, decode: (bytes: Uint8Array) => string, depthLimit?: number): Promise<{ text: string; tooDeep?: boolean }> {
  const read = await readFile(path, (files, ticket) => depthLimit !== undefined && files.takeDocument
    ? files.takeDocument(ticket, depthLimit)
    : files.takeText ? files.takeText(ticket) : files.take(ticket))
  if (read instanceof Uint8Array) return { text: decode(read) }
  return typeof read === 'string' ? { text: read } : read
}
export const CLOSE_REQUESTED_EVENT = 'close-requested'
export const FILE_DROP_EVENT = 'file-drop'

/** Subscribes to a shell event and tells the shell that the page listens (so it waits for it). */
async function listenShellEvent<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  const off = await listenHostEvent<T>(event, handler)
  await invokeHostCommand('plugin:event|listen', { event, target: WINDOW_LABEL })
  return () => {
    off()
    void invokeHostCommand('plugin:event|unlisten', { event, target: WINDOW_LABEL }).catch(() => {})
  }
}

/** The record the update service answers a check with. */
interface UpdateRecord {
  rid: number
  currentVersion: string
  version: string
  date: string | null
  body: string | null
  rawJson: unknown
  cannotInstall?: CannotInstall | null
}

let downloadChannels = 0

/** The service's record with its download and install: the download's events come on a host
 * event of their own, and the install hands over both handles. */
function updateOf(record: UpdateRecord): Update {
  let bytesRid: number | null = null
  return {
    version: record.version,
    body: record.body,
    currentVersion: record.currentVersion,
    date: record.date,
    rawJson: record.rawJson,
    cannotInstall: record.cannotInstall ?? null,
    async download(onEvent) {
      const channel = `updater-download-${record.rid}-${++downloadChannels}`
      const off = await listenHostEvent<DownloadEvent>(channel, onEvent)
      try {
        bytesRid = await invokeHostCommand<number>('plugin:updater|download', { rid: record.rid, onEvent: channel })
      } finally {
        off()
      }
    },
    async install() {
      if (bytesRid === null) throw new Error('the update has not been downloaded')
      await invokeHostCommand('plugin:updater|install', { rid: record.rid, bytesRid })
    },
  }
}

export const hostShell: ShellApi = {
  invokeHostCommand,
  listenHostEvent,
  showOpenDialog: (options) => invokeHostCommand('plugin:dialog|open', { options }),
  showSaveDialog: (options) => invokeHostCommand('plugin:dialog|save', { options }),
  readFileBytes,
  readFileText,
  readDocument,
  writeFileBytes: async (path, bytes) => {
    await invokeHostCommandWithBytes('plugin:fs|write_file', { path }, bytes)
  },
  writeFileText: async (path, text, utf8) => {
    await invokeHostCommandWithBytes('plugin:fs|write_text_file', { path }, utf8 ?? text)
  },
  setWindowTitle: async (title) => {
    await invokeHostCommand('plugin:window|set_title', { label: WINDOW_LABEL, value: title })
  },
  closeRequested: (handler) =>
    listenShellEvent<unknown>(CLOSE_REQUESTED_EVENT, async () => {
      let prevented = false
      const req: CloseRequest = { preventDefault: () => { prevented = true } }
      await handler(req)
      if (!prevented) await invokeHostCommand('plugin:window|destroy', { label: WINDOW_LABEL })
    }),
  fileDropEvent: (handler) => listenShellEvent<FileDropEvent>(FILE_DROP_EVENT, handler),
  getAppVersion: () => invokeHostCommand<string>('plugin:app|version'),
  checkForUpdate: async ({ timeout }) => {
    const record = await invokeHostCommand<UpdateRecord | null>('plugin:updater|check', { timeout })
    return record ? updateOf(record) : null
  },
  restartApp: async () => {
    await invokeHostCommand('plugin:process|restart')
  },
}
