/** Which main shortcut a key press is, free of the page so the rules can be tested in Node.
 * Letters and the slash are matched by the physical key (a Russian layout works the same);
 * "?" and Escape by the key's value. Ctrl and Cmd count alike. */

export interface KeyLike {
  key: string
  code: string
  ctrlKey: boolean
  metaKey: boolean
  altKey: boolean
  shiftKey: boolean
}

/** The page's state as far as the shortcuts look at it. */
export interface KeyContext {
  modalOpen: boolean
  compareOn: boolean
  /** The body has the class `has-fullscreen`. */
  fullscreen: boolean
  /** Something else owns Escape now: a dropdown, the mobile menu, or the editor's own popup or dialog. */
  escapeOwned: boolean
  /** The key went to a place where "?" is typed: a field, an editable element, the editor's text view. */
  typing: boolean
  /** The key went to the editor's tree or table view itself, not to a field being edited in it. */
  treeOrTable: boolean
}

export type HotkeyAction =
  | 'open' | 'save' | 'saveAs' | 'hotkeys' | 'nextDiff' | 'prevDiff'
  | 'format' | 'compact' | 'smart' | 'repair' | 'exitFullscreen' | 'redo'

export interface HotkeyHit {
  action: HotkeyAction
  /** Whether the key's default is to be prevented. */
  prevent: boolean
}

const FORMAT_KEYS: Readonly<Record<string, HotkeyAction>> = {
  KeyF: 'format', KeyM: 'compact', KeyS: 'smart', KeyR: 'repair',
}

/** The shortcut `e` is, or null when the main listener leaves it alone. */
export function matchHotkey(e: KeyLike, ctx: KeyContext): HotkeyHit | null {
  if (ctx.modalOpen) return null
  const mod = e.ctrlKey || e.metaKey
  if (mod && !e.altKey && e.code === 'KeyO') return { action: 'open', prevent: true }
  if (mod && !e.altKey && e.code === 'KeyS') return { action: e.shiftKey ? 'saveAs' : 'save', prevent: true }
  if (mod && (e.key === '/' || e.code === 'Slash')) return { action: 'hotkeys', prevent: true }
  // The tree and table views redo on Ctrl+Shift+Z alone; the text view has Ctrl+Y of its own.
  if (mod && !e.altKey && !e.shiftKey && e.code === 'KeyY' && ctx.treeOrTable) return { action: 'redo', prevent: true }
  if (!mod && e.key === '?' && !ctx.typing) return { action: 'hotkeys', prevent: true }
  if (e.altKey && !mod && !e.shiftKey && ctx.compareOn) {
    if (e.code === 'KeyN') return { action: 'nextDiff', prevent: true }
    if (e.code === 'KeyP') return { action: 'prevDiff', prevent: true }
  }
  if (e.altKey && e.shiftKey && !mod && Object.hasOwn(FORMAT_KEYS, e.code)) {
    return { action: FORMAT_KEYS[e.code], prevent: true }
  }
  if (e.key === 'Escape' && ctx.fullscreen && !ctx.escapeOwned) return { action: 'exitFullscreen', prevent: false }
  return null
}
