/** The busy state of a panel while a tool works through a large document: the work runs only
 * once the state is drawn, so the page says it is working before it stops answering. */

/** From this many characters a tool's work takes about a second or more. */
export const BUSY_FROM_CHARS = 5_000_000

/** Runs `run` after the next frame has been drawn. */
export type AfterPaint = (run: () => void) => void

// A hidden page draws no frames, and has nothing to show: its work goes on at once.
const afterNextPaint: AfterPaint = (run) => (document.hidden ? setTimeout(run, 0) : requestAnimationFrame(() => setTimeout(run, 0)))

// How many pieces of work each busy element has under way: the state stays while any does.
const underWay = new WeakMap<HTMLElement, number>()

function markBusy(el: HTMLElement): void {
  underWay.set(el, (underWay.get(el) ?? 0) + 1)
  el.classList.add('busy')
  el.setAttribute('aria-busy', 'true')
}

function unmarkBusy(el: HTMLElement): void {
  const left = (underWay.get(el) ?? 1) - 1
  underWay.set(el, left)
  if (left > 0) return
  el.classList.remove('busy')
  el.removeAttribute('aria-busy')
}

/**
 * Does `work` at once for a document of fewer than `BUSY_FROM_CHARS` characters, and answers
 * what it answers. For a larger one it marks `el` busy (the class "busy" and aria-busy), does the
 * work once that is drawn and takes the mark away when the work is done or has failed, also when
 * the work goes on asynchronously (it answers a promise): the promise answered settles then, with
 * the work's result or its error.
 */
export function whileBusy<T>(el: HTMLElement, chars: number, work: () => T | Promise<T>, later: AfterPaint = afterNextPaint): T | Promise<T> {
  if (chars < BUSY_FROM_CHARS) return work()
  markBusy(el)
  return new Promise<T>((resolve, reject) => {
    const settle = (done: () => void) => {
      unmarkBusy(el)
      done()
    }
    later(() => {
      let result: T | Promise<T>
      try {
        result = work()
      } catch (err) {
        settle(() => reject(err))
        return
      }
      if (result instanceof Promise) result.then((value) => settle(() => resolve(value)), (err) => settle(() => reject(err)))
      else settle(() => resolve(result))
    })
  })
}
