import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { claimWorkspace, createWriteQueue, isQuotaError, within, WORKSPACE_LOCK } from './store'

const later = <T>(ms: number, value: T, fail = false) =>
  new Promise<T>((resolve, reject) => setTimeout(() => (fail ? reject(new Error('quota')) : resolve(value)), ms))

describe('the write queue', () => {
  it('runs writes one after another in issue order, past failures, and tracks what failed', async () => {
    const log: string[] = []
    const settled: Array<[string, boolean]> = []
    const q = createWriteQueue((key, ok) => settled.push([key, ok]), () => {})
    const a = q.queue('tab:t1', async () => { log.push('a start'); await later(20, 0); log.push('a end') })
    const b = q.queue('tab:t1', async () => { log.push('b'); await later(1, 0, true) })
    const c = q.queue('meta', async () => { log.push('c') })
    expect(await Promise.all([a, b, c])).toEqual([true, false, true])
    expect(log).toEqual(['a start', 'a end', 'b', 'c'])
    expect(settled).toEqual([['tab:t1', true], ['tab:t1', false], ['meta', true]])
    expect([...q.failed()]).toEqual(['tab:t1'])
    await q.queue('tab:t1', async () => {})
    expect(q.failed().size).toBe(0)
  })

  it('tail waits for everything issued before it and never fails', async () => {
    const q = createWriteQueue(() => {}, () => {})
    let done = 0
    void q.queue('k', async () => { await later(10, 0); done++ })
    void q.queue('k', async () => { await later(5, 0, true) })
    await q.tail()
    expect(done).toBe(1)
  })

  it('within gives up on a promise that never settles', async () => {
    expect(await within(new Promise(() => {}), 10)).toBeUndefined()
    expect(await within(Promise.resolve(true), 10)).toBe(true)
    expect(await within(Promise.reject(new Error('x')), 10)).toBeUndefined()
  })
})

describe('isQuotaError', () => {
  it.each([
    [new DOMException('full', 'QuotaExceededError'), true],
    [{ name: 'NS_ERROR_DOM_QUOTA_REACHED' }, true],
    [new DOMException('disk', 'UnknownError'), false],
    [new DOMException('denied', 'SecurityError'), false],
    [new Error('quota exceeded'), false],
    [null, false],
    ['QuotaExceededError', false],
  ])('%s -> %s', (err, quota) => {
    expect(isQuotaError(err)).toBe(quota)
  })
})

/** Web Locks whose answers the test gives, each when it chooses. */
function fakeLocks() {
  const asked: Array<{ ifAvailable: boolean; grant: (free: boolean) => void; aborted: boolean; held: boolean }> = []
  const locks = {
    request(name: string, opts: { ifAvailable?: boolean; signal?: AbortSignal }, cb: (lock: Lock | null) => unknown) {
      expect(name).toBe(WORKSPACE_LOCK)
      return new Promise((resolve, reject) => {
        const entry = {
          ifAvailable: Boolean(opts.ifAvailable), aborted: false, held: false,
          grant: (free: boolean) => {
            const kept = cb(free ? ({ name, mode: 'exclusive' } as Lock) : null)
            entry.held = free
            Promise.resolve(kept).then(resolve, reject)
          },
        }
        opts.signal?.addEventListener('abort', () => {
          entry.aborted = true
          reject(new DOMException('aborted', 'AbortError'))
        })
        asked.push(entry)
      })
    },
  }
  return { asked, locks: locks as unknown as LockManager }
}

describe('claimWorkspace', () => {
  const WAIT_MS = 3000
  const GUARD_MS = 10000
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it.each([
    { what: 'a free lock granted long after the wait', grantAtMs: 2 * WAIT_MS, owner: true },
    { what: 'a free lock granted just before the guard', grantAtMs: GUARD_MS - 1, owner: true },
  ])('takes $what, and keeps it', async ({ grantAtMs, owner }) => {
    const { asked, locks } = fakeLocks()
    let answer: boolean | undefined
    void claimWorkspace(WAIT_MS, GUARD_MS, locks).then((v) => {
      answer = v
    })
    await vi.advanceTimersByTimeAsync(grantAtMs)
    expect(answer).toBeUndefined()
    asked[0].grant(true)
    await vi.advanceTimersByTimeAsync(0)
    expect(answer).toBe(owner)
    expect(asked).toHaveLength(1)
    expect(asked[0].held).toBe(true)
  })

  it('takes the workspace when the locks never answer', async () => {
    const { locks } = fakeLocks()
    const claim = claimWorkspace(WAIT_MS, GUARD_MS, locks)
    await vi.advanceTimersByTimeAsync(GUARD_MS)
    expect(await claim).toBe(true)
  })

  it.each([
    { what: 'freed within the wait: taken', freeAtMs: WAIT_MS - 1, later: true, owner: true, laterRan: false, aborted: false },
    { what: 'freed after the wait: refused, then taken later', freeAtMs: WAIT_MS + 5000, later: true, owner: false, laterRan: true, aborted: false },
    { what: 'freed after the wait without later: refused, and given up', freeAtMs: WAIT_MS + 5000, later: false, owner: false, laterRan: false, aborted: true },
  ])('a lock held by another page and $what', async ({ freeAtMs, later, owner, laterRan, aborted }) => {
    const { asked, locks } = fakeLocks()
    let ran = false
    let answer: boolean | undefined
    void claimWorkspace(WAIT_MS, GUARD_MS, locks, later ? () => {
      ran = true
    } : undefined).then((v) => {
      answer = v
    })
    // The quick look finds it held, slowly (the guard stops counting once Web Locks answer).
    await vi.advanceTimersByTimeAsync(GUARD_MS - 1)
    asked[0].grant(false)
    await vi.advanceTimersByTimeAsync(freeAtMs)
    if (!asked[1].aborted) asked[1].grant(true)
    await vi.advanceTimersByTimeAsync(0)
    expect(answer).toBe(owner)
    expect(ran).toBe(laterRan)
    expect(asked[1].aborted).toBe(aborted)
    expect(asked[1].held).toBe(!aborted)
  })
})
