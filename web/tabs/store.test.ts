import { describe, expect, it } from 'vitest'
import { createWriteQueue, isQuotaError, within } from './store'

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
