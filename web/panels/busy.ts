/** The busy state of a panel while a tool works through a large document: the work runs only
 * once the state is drawn, so the page says it is working before it stops answering. */

/** From this many characters a tool's work takes about a second or more. */
export const BUSY_FROM_CHARS = 5_000_000

/** Runs `run` after the next frame has been drawn. */
export type AfterPaint = (run: () => void) => void

// A hidden page draws no frames, and has nothing to show: its work goes on at once.
const afterNextPaint: AfterPaint = (run) => (document.hidden ? setTimeout(run, 0) : requestAnimationFrame(() => setTimeout(run, 0)))

/**
 * Does `work` at once for a document of fewer than `BUSY_FROM_CHARS` characters. For a larger
 * one it marks `el` busy (the class "busy" and aria-busy), does the work once that is drawn and
 * takes the mark away when the work is done or has failed; the promise settles then, with the
 * work's error when it failed.
 */
export function whileBusy(el: HTMLElement, chars: number, work: () => void, later: AfterPaint = afterNextPaint): Promise<void> | void {
  if (chars < BUSY_FROM_CHARS) {
    work()
    return
  }
  el.classList.add('busy')
  el.setAttribute('aria-busy', 'true')
  return new Promise<void>((resolve, reject) => {
    later(() => {
      try {
        work()
        resolve()
      } catch (err) {
        reject(err)
      } finally {
        el.classList.remove('busy')
        el.removeAttribute('aria-busy')
      }
    })
  })
}
