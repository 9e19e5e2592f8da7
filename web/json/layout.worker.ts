/** The layouts of relayout.ts in a worker of their own (see layout-away.ts): each message is a
 * text to lay out, answered with where its numbers stand, then with its layout. */
import { numbersOf, textLayout, type NumbersFound } from './relayout'
import type { LayoutAnswer, LayoutRequest } from './layout-away'

/** What `run` answers, or undefined where it fails (the page then does the work itself). */
function attempt<T>(run: () => T | undefined): T | undefined {
  try {
    return run()
  } catch {
    return undefined
  }
}

self.onmessage = (e: MessageEvent<LayoutRequest>) => {
  const { id, text, job } = e.data
  // A copy of the module's memory, handed over rather than copied again.
  const found = attempt((): NumbersFound | undefined => {
    const inMemory = numbersOf(text)
    return inMemory && { ...inMemory, at: inMemory.at.slice() }
  })
  self.postMessage({ id, found } satisfies LayoutAnswer, { transfer: found ? [found.at.buffer] : [] })
  const laidOut = attempt(() => textLayout(text, job.gap))
  self.postMessage({ id, laidOut } satisfies LayoutAnswer)
}
