import { describe, expect, it } from 'vitest'
import { planRestore } from './restore-plan'

const rec = (extra: Record<string, unknown> = {}) => ({ name: 'a.json', path: null, mode: 'tree', dirty: false, schema: null, text: '{}', ...extra })
const store = (entries: Record<string, unknown>) => new Map(Object.entries(entries))
const ids = (plan: ReturnType<typeof planRestore>) => plan.columns.map((c) => c.tabs.map((t) => t.id))

describe('planRestore', () => {
  it.each([
    {
      what: 'a version-2 meta rebuilds its columns, weights and shown tabs',
      stored: { meta: { v: 2, seq: 4, active: 't3', focus: 1, cols: [{ order: ['t1', 't2'], cur: 't2', w: 1.5 }, { order: ['t3'], cur: 't3', w: 0.5 }] }, 'tab:t1': rec(), 'tab:t2': rec(), 'tab:t3': rec() },
      cols: [['t1', 't2'], ['t3']], weights: [1.5, 0.5], seq: 4, active: 't3', focus: 1, stale: [],
    },
    {
      what: 'a version-1 meta becomes one column; the counter passes the listed ids',
      stored: { meta: { order: ['t2', 't5'], active: 't5' }, 'tab:t2': rec(), 'tab:t5': rec() },
      cols: [['t2', 't5']], weights: [1], seq: 5, active: 't5', focus: 0, stale: [],
    },
    {
      what: 'only three of four columns come back; the fourth one\'s records are stale',
      stored: { meta: { v: 2, seq: 4, cols: [{ order: ['t1'] }, { order: ['t2'] }, { order: ['t3'] }, { order: ['t4'] }] }, 'tab:t1': rec(), 'tab:t2': rec(), 'tab:t3': rec(), 'tab:t4': rec() },
      cols: [['t1'], ['t2'], ['t3']], weights: [1, 1, 1], seq: 4, active: null, focus: 0, stale: ['tab:t4'],
    },
    {
      what: 'an id listed twice comes back once, where it is first listed; a missing record is skipped',
      stored: { meta: { v: 2, seq: 1, cols: [{ order: ['t1', 't9'], w: 0 }, { order: ['t1', 't2'], w: -3 }] }, 'tab:t1': rec(), 'tab:t2': rec() },
      cols: [['t1'], ['t2']], weights: [1, 1], seq: 9, active: null, focus: 0, stale: [],
    },
    {
      what: 'an unlisted record and one with neither text nor path are stale under a sound meta',
      stored: { meta: { v: 2, seq: 3, cols: [{ order: ['t1', 't2'] }] }, 'tab:t1': rec(), 'tab:t2': rec({ text: undefined }), 'tab:t3': rec() },
      cols: [['t1']], weights: [1], seq: 3, active: null, focus: 0, stale: ['tab:t2', 'tab:t3'],
    },
  ])('$what', ({ stored, cols, weights, seq, active, focus, stale }) => {
    const plan = planRestore(store(stored))
    expect(ids(plan)).toEqual(cols)
    expect(plan.columns.map((c) => c.w)).toEqual(weights)
    expect(plan).toMatchObject({ seq, active, focus, stale, readFailed: false })
  })

  it.each([
    ['missing', undefined],
    ['not an object', 'garbage'],
    ['without columns or order', { v: 2, cols: 'x', order: [] }],
  ])('a %s meta deletes nothing and brings the stored records back in number order', (_what, meta) => {
    const entries: Record<string, unknown> = { 'tab:t10': rec({ name: 'ten' }), 'tab:t2': rec({ name: 'two' }), 'tab:t3': 'not a record' }
    if (meta !== undefined) entries.meta = meta
    const plan = planRestore(store(entries))
    expect(ids(plan)).toEqual([['t2', 't10']])
    expect(plan.stale).toEqual([])
    expect(plan.seq).toBe(10)
  })

  it('an empty store plans nothing', () => {
    expect(planRestore(store({}))).toMatchObject({ columns: [], seq: 0, stale: [], readFailed: false })
  })

  it('a failed read plans nothing, deletes nothing, and counts past every key it could list', () => {
    const plan = planRestore(null, ['meta', 'tab:t7', 'tab:t3'])
    expect(plan).toMatchObject({ columns: [], stale: [], readFailed: true, seq: 7 })
    expect(planRestore(null)).toMatchObject({ readFailed: true, seq: 0 })
  })

  it('reads records defensively: a dirty flag without text and a bad mode are dropped', () => {
    const plan = planRestore(store({
      meta: { v: 2, cols: [{ order: ['t1', 't2'] }] },
      'tab:t1': rec({ text: undefined, path: '/x.json', dirty: true, mode: 'grid' }),
      'tab:t2': rec({ dirty: true, mode: 'table', schema: 'nope' }),
    }))
    const [a, b] = plan.columns[0].tabs.map((t) => t.record)
    expect(a).toMatchObject({ path: '/x.json', dirty: false, mode: undefined, text: undefined })
    expect(b).toMatchObject({ dirty: true, mode: 'table', schema: null, text: '{}' })
  })
})
