/** The layouts of relayout.ts in a worker of their own (see layout-away.ts): each message is a
 * text to lay out, each answer its layout or nothing. */
import { smartTextLayout, textLayout } from './relayout'
import type { LayoutAnswer, LayoutRequest } from './layout-away'

self.onmessage = (e: MessageEvent<LayoutRequest>) => {
  const { id, text, job } = e.data
  let laidOut
  try {
    laidOut = 'smart' in job ? smartTextLayout(text, job.smart) : textLayout(text, job.gap)
  } catch {
    laidOut = undefined
  }
  const answer: LayoutAnswer = { id, laidOut }
  self.postMessage(answer)
}
