/** The column and tab-strip arithmetic: weights, resize limits, drop zones, drag thresholds,
 * reordering and the workspace keys. DOM-free. */
import type { KeyLike } from '../base/keys'

/** The narrowest a column gets by resizing. */
export const MIN_COLUMN_PX = 220
/** A press becomes a drag once the pointer has moved this far. */
export const DRAG_START_PX = 6
/** Within this distance below its own tab bar a dragged tab reorders live. */
export const OWN_BAND_PX = 24
/** Within this distance below another column's tab bar the drop goes to the pointer's place. */
export const OTHER_BAND_PX = 4
export const ZONE_MIN_PX = 150
export const ZONE_MAX_PX = 280
export const ZONE_SHARE = 0.42
/** The new-column zone also takes drops this far to its right and below it. */
export const ZONE_SLACK_RIGHT_PX = 40
export const ZONE_SLACK_DOWN_PX = 20

/** Moves `id` to `index`, counted in the order before the move; without an index to the end. */
export function reorder(order: readonly string[], id: string, index?: number): string[] {
  const from = order.indexOf(id)
  if (from < 0) return [...order]
  const rest = order.filter((x) => x !== id)
  let at = index === undefined ? rest.length : index > from ? index - 1 : index
  at = Math.max(0, Math.min(rest.length, at))
  rest.splice(at, 0, id)
  return rest
}

/** A column's order after a cancelled drag: the tabs it held when the drag began take their places
 * back among themselves; a tab made or brought in meanwhile keeps the place it has, and one closed
 * meanwhile stays gone. */
export function cancelledOrder(before: readonly string[], now: readonly string[]): string[] {
  const present = new Set(now)
  const back = before.filter((id) => present.has(id))
  const held = new Set(before)
  let next = 0
  return now.map((id) => (held.has(id) ? back[next++] : id))
}

export interface ResizeStart {
  /** The left column's rendered width. */
  a: number
  /** Both columns' rendered widths together. */
  s: number
  /** Both columns' weights together. */
  c: number
}

/** The two weights after the split strip moved by dx. Each column keeps at least the minimum
 * width; a pair narrower than two minimum widths is split evenly, so that no weight ever reaches
 * zero (a zero weight would collapse the column and be stored). */
export function resizeWeights({ a, s, c }: ResizeStart, dx: number, minPx = MIN_COLUMN_PX): [number, number] {
  if (!(s > 0) || !(c > 0)) return [c / 2, c / 2]
  const lower = Math.min(minPx, s / 2)
  const left = Math.max(lower, Math.min(s - lower, a + dx))
  const lw = (c * left) / s
  return [lw, c - lw]
}

/** The width of the new-column zone for a last column of this width. */
export function zoneWidth(lastColumnPx: number): number {
  return Math.round(Math.min(ZONE_MAX_PX, Math.max(ZONE_MIN_PX, ZONE_SHARE * lastColumnPx)))
}

export interface Box { left: number; top: number; right: number; bottom: number }

/** Whether the point is on the zone, counting its slack to the right and below (edges inside). */
export function inZone(zone: Box, x: number, y: number): boolean {
  return x >= zone.left && x <= zone.right + ZONE_SLACK_RIGHT_PX && y >= zone.top && y <= zone.bottom + ZONE_SLACK_DOWN_PX
}

/** The index before the first tab whose middle lies right of x, else after all of them. */
export function insertionIndex(middles: readonly number[], x: number): number {
  const i = middles.findIndex((m) => m > x)
  return i < 0 ? middles.length : i
}

export function dragStarts(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= DRAG_START_PX
}

/** The index `dir` steps away from `index`, wrapping at both ends. */
export function wrapIndex(index: number, dir: number, length: number): number {
  return (((index + dir) % length) + length) % length
}

export type WorkspaceAction =
  | { kind: 'gotoDiff'; dir: 1 | -1 }
  | { kind: 'focusNeighbour'; dir: 1 | -1 }
  | { kind: 'moveToNeighbour' }
  | { kind: 'newTab' }
  | { kind: 'closeTab' }
  | { kind: 'step'; dir: 1 | -1 }
  /** 1 to 8: the n-th tab, only when the column has that many; 9: the last tab. */
  | { kind: 'nth'; n: number }

export type { KeyLike }

/** The workspace action of a key press, or null. Letters, digits and the backslash by the
 * physical key (so a Russian layout works); F8, Tab, Page Up/Down and the arrows by the value. */
export function workspaceAction(e: KeyLike): WorkspaceAction | null {
  const ctrl = e.ctrlKey || e.metaKey
  if (e.key === 'F8' && !ctrl && !e.altKey) return { kind: 'gotoDiff', dir: e.shiftKey ? -1 : 1 }
  if (!ctrl) return null
  if (e.altKey) {
    if (!e.shiftKey && e.key === 'ArrowLeft') return { kind: 'focusNeighbour', dir: -1 }
    if (!e.shiftKey && e.key === 'ArrowRight') return { kind: 'focusNeighbour', dir: 1 }
    return null
  }
  if (e.key === 'Tab') return { kind: 'step', dir: e.shiftKey ? -1 : 1 }
  if (e.shiftKey) return null
  if (e.code === 'Backslash' || e.code === 'IntlBackslash') return { kind: 'moveToNeighbour' }
  if (e.code === 'KeyT' || e.code === 'KeyN') return { kind: 'newTab' }
  if (e.code === 'KeyW') return { kind: 'closeTab' }
  if (e.key === 'PageDown') return { kind: 'step', dir: 1 }
  if (e.key === 'PageUp') return { kind: 'step', dir: -1 }
  const digit = /^Digit([1-9])$/.exec(e.code)
  if (digit) return { kind: 'nth', n: Number(digit[1]) }
  return null
}

/** The tab that Ctrl+digit n picks in a column of `count` tabs, or -1 when the key is not ours. */
export function nthIndex(n: number, count: number): number {
  if (n === 9) return count > 0 ? count - 1 : -1
  return n <= count ? n - 1 : -1
}
