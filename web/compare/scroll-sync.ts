/** Scrolling the two compared trees together: the other tree goes the same fraction of the way
 * down as the one the user scrolls, and the same number of pixels across. */
import { TREE_CONTENTS } from '../panels/editor-adapter'

export interface ScrollSyncOptions {
  /** Whether scrolling is synchronized now (the flag is on and a pair is compared). */
  enabled(): boolean
  /** The elements of the two compared panels. */
  pair(): [HTMLElement, HTMLElement] | null
}

/**
 * Listens in the capture phase (scroll events do not bubble) to every scroll inside `root`.
 *
 * Writing the other tree's offsets makes it fire a scroll event of its own, on a later frame than
 * the write. That event is recognised by the offsets that were written and dropped, so it never
 * scrolls the tree the user moved; any other scroll of that tree is the user's and is followed.
 */
export function installScrollSync(root: HTMLElement, opts: ScrollSyncOptions): void {
  const written = new WeakMap<Element, { top: number; left: number }>()
  root.addEventListener('scroll', (e) => {
    const el = e.target
    if (!(el instanceof HTMLElement) || !el.matches(TREE_CONTENTS)) return
    const echo = written.get(el)
    if (echo) {
      written.delete(el)
      if (Math.abs(el.scrollTop - echo.top) < 1 && Math.abs(el.scrollLeft - echo.left) < 1) return
    }
    if (!opts.enabled()) return
    const pair = opts.pair()
    if (!pair) return
    const [a, b] = pair
    const other = (a.contains(el) ? b : b.contains(el) ? a : null)?.querySelector<HTMLElement>(TREE_CONTENTS)
    if (!other) return
    const range = el.scrollHeight - el.clientHeight
    const top = range > 0 ? (el.scrollTop / range) * (other.scrollHeight - other.clientHeight) : 0
    const before = { top: other.scrollTop, left: other.scrollLeft }
    other.scrollTop = top
    other.scrollLeft = el.scrollLeft
    // The element rounds and clamps what it is given; only a change fires an event.
    if (other.scrollTop !== before.top || other.scrollLeft !== before.left) {
      written.set(other, { top: other.scrollTop, left: other.scrollLeft })
    }
  }, true)
}
