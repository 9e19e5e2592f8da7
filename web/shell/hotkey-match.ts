/** Which main shortcut a key press is, free of the page so the rules can be tested in Node.
 * Letters and the slash are matched by the physical key (a Russian layout works the same);
 * "?" and Escape by the key's value. Ctrl and Cmd count alike. */
import type { Command, KeyChord } from '../base/features'

import type { KeyLike } from '../base/keys'
export type { KeyLike }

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
  /** The key went anywhere inside the editor's tree or table view, a field in it included. */
  withinTreeOrTable: boolean
}

/** The listener's own shortcuts. */
export type HotkeyAction = 'open' | 'save' | 'saveAs' | 'hotkeys' | 'nextDiff' | 'prevDiff' | 'exitFullscreen'

export type HotkeyHit =
  | { action: HotkeyAction; command?: undefined; prevent: boolean }
  /** A contributed command's key; `action` is its id. */
  | { action: string; command: Command; prevent: boolean }

/** Whether `e` is the chord: its physical key, with each modifier the chord names held or not. */
export function isChord(e: KeyLike, chord: KeyChord): boolean {
  const held = (want: boolean | undefined, is: boolean) => want === undefined || want === is
  return e.code === chord.code && held(chord.mod, e.ctrlKey || e.metaKey) && held(chord.alt, e.altKey) && held(chord.shift, e.shiftKey)
}

/** A chord as the hotkeys dialog and the menu rows write it: "Ctrl+Shift+Alt+F". */
export function chordText(chord: KeyChord): string {
  const held = [chord.mod && 'Ctrl', chord.shift && 'Shift', chord.alt && 'Alt'].filter((m): m is string => Boolean(m))
  return [...held, chord.code.replace(/^(Key|Digit)/, '')].join('+')
}

/** The shortcut `e` is, or null when the main listener leaves it alone. The listener's own keys
 * come first; a contributed command's key that one of them takes never reaches the command. */
export function matchHotkey(e: KeyLike, ctx: KeyContext, commands: readonly Command[] = []): HotkeyHit | null {
  if (ctx.modalOpen) return null
  const mod = e.ctrlKey || e.metaKey
  if (mod && !e.altKey && e.code === 'KeyO') return { action: 'open', prevent: true }
  if (mod && !e.altKey && e.code === 'KeyS') return { action: e.shiftKey ? 'saveAs' : 'save', prevent: true }
  if (mod && (e.key === '/' || e.code === 'Slash')) return { action: 'hotkeys', prevent: true }
  if (!mod && e.key === '?' && !ctx.typing) return { action: 'hotkeys', prevent: true }
  if (e.altKey && !mod && !e.shiftKey && ctx.compareOn) {
    if (e.code === 'KeyN') return { action: 'nextDiff', prevent: true }
    if (e.code === 'KeyP') return { action: 'prevDiff', prevent: true }
  }
  const command = commands.find((c) => c.chord && isChord(e, c.chord))
  if (command) return { action: command.id, command, prevent: true }
  if (e.key === 'Escape' && ctx.fullscreen && !ctx.escapeOwned) return { action: 'exitFullscreen', prevent: false }
  return null
}

/** What the editor's tree and table views hear in place of a key press. */
export interface ViewKey {
  key: string
  shiftKey: boolean
}

// The letters of the editor component's own Ctrl shortcuts in its tree and table views, their
// fields and their search box: select all, copy, duplicate, find, replace, context menu, cut,
// undo and redo. Letters the page's own listeners take (O, S, T, N, W) are not among them.
const VIEW_LETTERS = new Set(['A', 'C', 'D', 'F', 'H', 'Q', 'X', 'Z'])
const LATIN_LETTER = /^[a-z]$/i

/**
 * The key that the tree or table view is to hear in place of `e`, or null when it hears `e` as it
 * is. The component reads its shortcuts from the key's value, so with a layout whose letters are
 * not Latin (Russian: Ctrl+Я on the key of Z) it would hear none of them: it is handed the Latin
 * letter of the physical key. A Latin layout keeps its letters wherever they lie. And the view
 * redoes on Ctrl+Shift+Z alone, so Ctrl+Y (the text view's redo) reaches it as that.
 */
export function viewKey(e: KeyLike, ctx: KeyContext): ViewKey | null {
  if (ctx.modalOpen || !(e.ctrlKey || e.metaKey) || e.altKey) return null
  const latin = LATIN_LETTER.test(e.key)
  const letter = latin ? e.key.toUpperCase() : /^Key([A-Z])$/.exec(e.code)?.[1]
  if (letter === 'Y' && !e.shiftKey && ctx.treeOrTable) return { key: 'Z', shiftKey: true }
  if (latin || !letter || !VIEW_LETTERS.has(letter) || !ctx.withinTreeOrTable) return null
  return { key: e.shiftKey ? letter : letter.toLowerCase(), shiftKey: e.shiftKey }
}
