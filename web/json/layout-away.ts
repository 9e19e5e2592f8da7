/** The module's layout of a large text, made by a worker while the page's thread goes on: the
 * unescape reads a string's JSON on the page while the worker lays it out. */
import type { LaidOut, NumbersFound } from './relayout'

/** From this many characters on, a document's layout is made by the worker: below, the copies of
 * the text to it and back cost about what the layout saves. */
export const LAYOUT_AWAY_MIN_CHARS = 1_000_000

/** JSON.stringify's layout with this indent unit ("" for compact); where the text's numbers stand
 * (see `numbersOf`) is answered first. */
export interface LayoutJob {
  gap: string
}

export interface LayoutRequest {
  id: number
  text: string
  job: LayoutJob
}

/** Where the text's numbers stand, then its layout: the last answer to a request. */
export type LayoutAnswer = { id: number; found: NumbersFound | undefined } | { id: number; laidOut: LaidOut | undefined }

/** What `layoutAway` answers: the layout, and where the text's numbers stand. */
export interface AwayLayout {
  laidOut: Promise<LaidOut | undefined>
  found: Promise<NumbersFound | undefined>
}

interface Waiting {
  laidOut(laidOut: LaidOut | undefined): void
  found(found: NumbersFound | undefined): void
}

// Made at its first use and kept; null once it could not be made or has failed.
let worker: Worker | null | undefined
let lastId = 0
const waiting = new Map<number, Waiting>()

function answerAll(): void {
  for (const done of waiting.values()) {
    done.found(undefined)
    done.laidOut(undefined)
  }
  waiting.clear()
}

function layoutWorker(): Worker | null {
  if (worker !== undefined) return worker
  try {
    const made = new Worker(new URL('./layout.worker.ts', import.meta.url), { type: 'module' })
    made.onmessage = (e: MessageEvent<LayoutAnswer>) => {
      const answer = e.data
      const done = waiting.get(answer.id)
      if ('found' in answer) {
        done?.found(answer.found)
        return
      }
      waiting.delete(answer.id)
      done?.found(undefined)
      done?.laidOut(answer.laidOut)
    }
    // A worker that fails (it could not load, or ran out of memory) lays out nothing more: what
    // it was asked for is answered with nothing, and the callers lay it out themselves.
    made.onerror = () => {
      made.terminate()
      worker = null
      answerAll()
    }
    worker = made
  } catch {
    worker = null
  }
  return worker
}

/** Starts the worker ahead of a layout that may follow, where the user is a click from it: a
 * worker's start (an engine and a script of its own) took 45-50 ms in Chromium, which the unescape
 * of a 10 MB string waited for before its first answer. */
export function warmLayoutAway(): void {
  layoutWorker()
}

/** The layout of `text`, valid JSON, as relayout.ts's `textLayout` makes it,
 * made by the worker: undefined where no worker can be had (lay it out here then); the promises
 * answer undefined where the module does not lay the text out or find its numbers. */
export function layoutAway(text: string, job: LayoutJob): AwayLayout | undefined {
  const to = layoutWorker()
  if (!to) return undefined
  const id = ++lastId
  const answers: Partial<Waiting> = {}
  const found = new Promise<NumbersFound | undefined>((resolve) => { answers.found = resolve })
  const laidOut = new Promise<LaidOut | undefined>((resolve) => { answers.laidOut = resolve })
  waiting.set(id, answers as Waiting)
  const request: LayoutRequest = { id, text, job }
  to.postMessage(request)
  return { laidOut, found }
}
