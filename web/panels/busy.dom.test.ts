// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { BUSY_FROM_CHARS, whileBusy } from './busy'

/** A frame the test draws by hand. */
function frames() {
  const queued: Array<() => void> = []
  return { later: (run: () => void) => void queued.push(run), draw: () => queued.splice(0).forEach((run) => run()) }
}

const busy = (el: HTMLElement) => [el.classList.contains('busy'), el.getAttribute('aria-busy')]

describe('whileBusy', () => {
  it('works at once on a smaller document, without a busy state', () => {
    const el = document.createElement('section')
    const f = frames()
    const seen: unknown[] = []
    expect(whileBusy(el, BUSY_FROM_CHARS - 1, () => void seen.push(busy(el)), f.later)).toBeUndefined()
    expect(seen).toEqual([[false, null]])
  })

  it('shows a large document busy, works once that is drawn, and clears the state after', async () => {
    const el = document.createElement('section')
    const f = frames()
    const seen: unknown[] = []
    const done = whileBusy(el, BUSY_FROM_CHARS, () => seen.push(busy(el)), f.later)
    expect(seen).toEqual([])
    expect(busy(el)).toEqual([true, 'true'])
    f.draw()
    await done
    expect(seen).toEqual([[true, 'true']])
    expect(busy(el)).toEqual([false, null])
  })

  it('clears the state when the work fails, and hands on the failure', async () => {
    const el = document.createElement('section')
    const f = frames()
    const done = whileBusy(el, BUSY_FROM_CHARS, () => {
      throw new Error('too long')
    }, f.later)
    f.draw()
    await expect(done).rejects.toThrow('too long')
    expect(busy(el)).toEqual([false, null])
  })
})

describe('whileBusy with work that goes on asynchronously', () => {
  it('stays busy until the work has settled, and answers its result', async () => {
    const el = document.createElement('section')
    const f = frames()
    let finish!: (v: string) => void
    const done = whileBusy(el, BUSY_FROM_CHARS, () => new Promise<string>((r) => { finish = r }), f.later)
    f.draw()
    await Promise.resolve()
    expect(busy(el)).toEqual([true, 'true'])
    finish('saved')
    await expect(done).resolves.toBe('saved')
    expect(busy(el)).toEqual([false, null])
  })

  it('clears the state when the asynchronous work fails', async () => {
    const el = document.createElement('section')
    const f = frames()
    const done = whileBusy(el, BUSY_FROM_CHARS, () => Promise.reject(new Error('disk full')), f.later)
    f.draw()
    await expect(done).rejects.toThrow('disk full')
    expect(busy(el)).toEqual([false, null])
  })

  it('keeps the state while a second piece of work on the same element is under way', async () => {
    const el = document.createElement('section')
    const f = frames()
    let finish!: () => void
    const slow = whileBusy(el, BUSY_FROM_CHARS, () => new Promise<void>((r) => { finish = r }), f.later)
    const quick = whileBusy(el, BUSY_FROM_CHARS, () => undefined, f.later)
    f.draw()
    await quick
    expect(busy(el)).toEqual([true, 'true'])
    finish()
    await slow
    expect(busy(el)).toEqual([false, null])
  })

  it('answers what smaller work answers, at once', () => {
    expect(whileBusy(document.createElement('section'), 1, () => 7)).toBe(7)
  })
})
