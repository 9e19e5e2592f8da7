/** Small timing and formatting helpers. */

export interface Debounced<A extends unknown[]> {
  (...args: A): void
  /** Cancels the pending call and runs `fn` now with these arguments. */
  flush(...args: A): void
  /** Cancels the pending call. */
  cancel(): void
}

/** Defers `fn` until `ms` milliseconds after the last call. */
export function debounce<A extends unknown[]>(fn: (...args: A) => void, ms: number): Debounced<A> {
  let timer: ReturnType<typeof setTimeout> | undefined
  const cancel = () => {
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
  }
  const call = ((...args: A) => {
    cancel()
    timer = setTimeout(() => {
      timer = undefined
      fn(...args)
    }, ms)
  }) as Debounced<A>
  call.flush = (...args: A) => {
    cancel()
    fn(...args)
  }
  call.cancel = cancel
  return call
}

const KIB = 1024
const MIB = 1024 * 1024

/** 1023 -> "1023 B", 1536 -> "1.5 KB", 5242880 -> "5.00 MB". */
export function formatSize(n: number): string {
  if (n < KIB) return `${n} B`
  if (n < MIB) return `${(n / KIB).toFixed(1)} KB`
  return `${(n / MIB).toFixed(2)} MB`
}

/** The text to show for a failure: an error's own sentence, anything else as text. */
export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err)
}

/** Resolves in a turn of the event loop after the next frame is drawn: a chain of turns alone may
 * run several before the page draws. A hidden page draws no frames: at once there. */
export function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => (document.hidden ? setTimeout(resolve, 0) : requestAnimationFrame(() => setTimeout(resolve, 0))))
}

/** A pause to await between the pieces of a long piece of work: once `sliceMs` have passed since
 * the last pause it gives the page a turn of its event loop (so it can draw), before that nothing. */
export function pacer(sliceMs: number): () => Promise<void> {
  let since = performance.now()
  return async () => {
    if (performance.now() - since < sliceMs) return
    await new Promise((resolve) => setTimeout(resolve, 0))
    since = performance.now()
  }
}
