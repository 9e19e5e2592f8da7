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

export interface ShellApi {
  invokeHostCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>
  listenHostEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>
  showOpenDialog(opts: { multiple: boolean; directory: boolean; filters: DialogFilter[] }): Promise<string | string[] | null>
  showSaveDialog(opts: { defaultPath: string; filters: DialogFilter[] }): Promise<string | null>
  readFileBytes(path: string): Promise<Uint8Array>
  writeFileBytes(path: string, bytes: Uint8Array): Promise<void>
  writeFileText(path: string, text: string): Promise<void>
  setWindowTitle(title: string): Promise<void>
  /** The handler runs on every close request and is awaited; unless it prevents the close, the
   * window is destroyed. Resolves with a function that unsubscribes. */
  closeRequested(handler: (req: CloseRequest) => Promise<void> | void): Promise<() => void>
  fileDropEvent(handler: (ev: FileDropEvent) => void): Promise<() => void>
  getAppVersion(): Promise<string>
}
