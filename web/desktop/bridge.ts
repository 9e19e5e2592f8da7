/** The interface's side of the desktop host. */
import type { DesktopApi, DesktopContext } from '../shell/context'

export async function initDesktop(_ctx: DesktopContext): Promise<DesktopApi> {
  throw new Error('desktop bridge unavailable')
}

/** Reads and decodes a file before the bridge has started (during the workspace restore). */
export async function readPathEarly(_path: string): Promise<string> {
  throw new Error('no file system')
}
