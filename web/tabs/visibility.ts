/** Which tab each column shows (the one with the class "tab-shown"), and the scroll offsets a
 * tab gets back when it is shown again. */
import { afterNextFrame } from '../kit/util'
import type { Panel } from '../panels/panel'
import type { AppContext } from '../panels/context'
import type { WorkspaceState } from './workspace'

export interface Visibility {
  /** Notes, from the panel's first moment, which of its elements scroll. */
  watchScroll(p: Panel): void
  hide(p: Panel | undefined): void
  /** Shows the tab in its column, with its editor (made now if the tab never was shown), unless
   * the start-up is still under way: the end of the start-up then makes it. */
  show(p: Panel): void
  /** Puts back, a frame later, the offsets the tab had when it was hidden. */
  restoreScroll(p: Panel): void
}

export function createVisibility(ctx: Pick<AppContext, 'ensureEditor'>, state: Pick<WorkspaceState, 'startingUp'>): Visibility {
  // The elements of each panel that have scrolled: hiding a tab reads their offsets alone, not
  // those of every element of its tree (thousands in an expanded one, each read a layout's worth).
  const scrolled = new WeakMap<Panel, Set<Element>>()

  function watchScroll(p: Panel): void {
    const seen = new Set<Element>()
    scrolled.set(p, seen)
    // Scroll events do not bubble; the capture phase sees them all.
    p.el.addEventListener('scroll', (e) => {
      if (e.target instanceof Element) seen.add(e.target)
    }, { capture: true, passive: true })
  }

  function saveScroll(p: Panel): void {
    const list: Array<[Element, number, number]> = []
    const seen = scrolled.get(p)
    for (const el of seen ?? p.el.querySelectorAll('*')) {
      if (!el.isConnected) {
        seen?.delete(el)
        continue
      }
      if (el.scrollTop || el.scrollLeft) list.push([el, el.scrollTop, el.scrollLeft])
    }
    p.savedScroll = list
  }

  function restoreScroll(p: Panel): void {
    const list = p.savedScroll
    if (!list?.length) return
    requestAnimationFrame(() => {
      for (const [el, top, left] of list) {
        if (el.isConnected) {
          el.scrollTop = top
          el.scrollLeft = left
        }
      }
    })
  }

  function hide(p: Panel | undefined): void {
    if (!p) return
    saveScroll(p)
    // A hidden tab keeps the size it was shown at: resizing its column or the window lays out only
    // the tab shown, and a hidden one once, when it is shown again at another size.
    const { width, height } = p.el.getBoundingClientRect()
    if (width > 0 && height > 0) {
      p.el.style.width = `${width}px`
      p.el.style.height = `${height}px`
    }
    p.el.classList.remove('tab-shown')
    // Out of sight is not out of reach of the keyboard and assistive technology: the hidden tab
    // is made inert too, once the tab shown instead has been drawn (inertness restyles the whole
    // editor, so it does not hold that frame back).
    void afterNextFrame().then(() => {
      if (!p.el.classList.contains('tab-shown')) p.el.inert = true
    })
  }

  function show(p: Panel): void {
    if (!state.startingUp) ctx.ensureEditor(p)
    // Reachable at once: the user may type or click as soon as it shows.
    p.el.inert = false
    p.el.style.removeProperty('width')
    p.el.style.removeProperty('height')
    p.el.classList.add('tab-shown')
  }

  return { watchScroll, hide, show, restoreScroll }
}
