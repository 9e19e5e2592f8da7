/** What the desktop bridge needs of the shell's page-side interface. The host's implementation
 * is `host-service.ts`; tests hand the bridge a fake. */

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface FileDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave'
  paths?: string[]
  /** Pointer position in physical pixels of the webview. */
  position?: { x: number; y: number }
}

export interface CloseRequest {
  preventDefault(): void
}

/** What the update service's download reports, in this order. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: undefined }

/** What the update service says when this build cannot install what it found. */
export type CannotInstall = 'system' | 'key'

/** A newer version that the update service found. */
export interface Update {
  version: string
  /** The release notes, if any. */
  body?: string | null
  currentVersion?: string
  date?: string | null
  rawJson?: unknown
  /** Why this build cannot install it: the system starts no installer, or the build has no usable
   * key to verify the package. Such an update is offered with the reason and never downloaded. */
  cannotInstall?: CannotInstall | null
  /** Downloads and verifies the package; rejects with the service's text. */
  download(onEvent: (event: DownloadEvent) => void): Promise<void>
  /** Hands the downloaded package to the installer; the program ends when that succeeds. */
  install(): Promise<void>
}

export interface ShellApi {
  invokeHostCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>
  listenHostEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>
  showOpenDialog(opts: { multiple: boolean; directory: boolean; filters: DialogFilter[] }): Promise<string | string[] | null>
  showSaveDialog(opts: { defaultPath: string; filters: DialogFilter[] }): Promise<string | null>
  readFileBytes(path: string): Promise<Uint8Array>
  /** The file's text: `decode` turns bytes into text where the shell does not. */
  readFileText(path: string, decode: (bytes: Uint8Array) => string): Promise<string>
  /** A document's text, with whether it nests deeper than `depthLimit` where the shell found out
   * on the way (else `tooDeep` is undefined). */
  readDocument(path: string, decode: (bytes: Uint8Array) => string, depthLimit: number): Promise<{ text: string; tooDeep?: boolean }>
  writeFileBytes(path: string, bytes: Uint8Array): Promise<void>
  /** `utf8`: the text's UTF-8, where the caller has it at hand. */
  writeFileText(path: string, text: string, utf8?: Uint8Array): Promise<void>
  setWindowTitle(title: string): Promise<void>
  /** The handler runs on every close request and is awaited; unless it prevents the close, the
   * window is destroyed. Resolves with a function that unsubscribes. */
  closeRequested(handler: (req: CloseRequest) => Promise<void> | void): Promise<() => void>
  fileDropEvent(handler: (ev: FileDropEvent) => void): Promise<() => void>
  getAppVersion(): Promise<string>
  /** Asks the update feed; null when there is no newer version. */
  checkForUpdate(opts: { timeout: number }): Promise<Update | null>
  restartApp(): Promise<void>
}
