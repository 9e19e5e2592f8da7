/** Whether the page runs inside the desktop host. No DOM, no imports. */

/** The global that the host's document-start script defines on its own pages. */
export const HOST_MARKER = '__VELMOR_HOST__'

/** True inside the desktop host (the host's marker is a global of the page). */
export function isDesktopHost(): boolean {
  const g = globalThis as unknown as Record<string, unknown>
  return typeof g[HOST_MARKER] === 'object' && g[HOST_MARKER] !== null
}
