import { describe, expect, it } from 'vitest'
import { nextTabId, planRestore } from './restore-plan'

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
      cols: [['t1', 't3']], weights: [1], seq: 3, active: null, focus: 0, stale: ['tab:t2'],
    },
  ])('$what', ({ stored, cols, weights, seq, active, focus, stale }) => {
    const plan = planRestore(store(stored))
    expect(ids(plan)).toEqual(cols)
    expect(plan.columns.map((c) => c.w)).toEqual(weights)
    expect(plan).toMatchObject({ seq, active, focus, stale, readFailed: false })
  })

  it.each([
    {
      what: 'ids "left" and "right" come back under new ids, shown and active as stored, their old keys kept until rewritten',
      stored: {
        meta: { v: 2, seq: 2, active: 'left', cols: [{ order: ['t1', 'left', 'right', 't2'], cur: 'right' }] },
        'tab:t1': rec(), 'tab:left': rec({ name: 'L' }), 'tab:right': rec({ name: 'R' }), 'tab:t2': rec(),
      },
      cols: [['t1', 't3', 't4', 't2']], cur: 't4', active: 't3', stale: [],
      moved: { t3: 'tab:left', t4: 'tab:right' },
    },
    {
      what: 'an unlisted "__proto__" record is not dropped either',
      stored: { meta: { v: 2, seq: 1, cols: [{ order: ['t1'], cur: 't1' }] }, 'tab:t1': rec(), 'tab:__proto__': rec() },
      cols: [['t1', 't2']], cur: 't1', active: null, stale: [], moved: { t2: 'tab:__proto__' },
    },
    {
      what: 'a tab made while the meta write was refused comes back after the listed ones',
      stored: { meta: { v: 2, seq: 1, active: 't1', cols: [{ order: ['t1'], cur: 't1' }] }, 'tab:t1': rec(), 'tab:t2': rec({ dirty: true, text: '"new"' }) },
      cols: [['t1', 't2']], cur: 't1', active: 't1', stale: [], moved: {},
    },
  ])('$what', ({ stored, cols, cur, active, stale, moved }) => {
    const plan = planRestore(store(stored))
    expect(ids(plan)).toEqual(cols)
    expect(plan.columns[0].cur).toBe(cur)
    expect(plan.active).toBe(active)
    expect(plan.stale).toEqual(stale)
    const keys = Object.fromEntries(plan.columns[0].tabs.filter((t) => t.key !== 'tab:' + t.id).map((t) => [t.id, t.key]))
    expect(keys).toEqual(moved)
    expect(plan.columns[0].tabs.every((t) => t.record.text === '{}' || t.record.text === '"new"')).toBe(true)
  })

  // The page ended after a tab's record was written under its new key and before its old key
  // went: the document comes back once.
  it.each([
    {
      what: 'the old meta still lists the old key: the copy under the new key goes',
      stored: { meta: { v: 2, seq: 1, cols: [{ order: ['t1', 'left'] }] }, 'tab:t1': rec(), 'tab:left': rec({ name: 'L' }), 'tab:t2': rec({ name: 'L', movedFrom: 'tab:left' }) },
      names: [['a.json', 'L']], stale: ['tab:t2'],
    },
    {
      what: 'no meta at all: the copy does not come back beside the old record, and nothing is deleted',
      stored: { 'tab:left': rec({ name: 'L' }), 'tab:t2': rec({ name: 'L', movedFrom: 'tab:left' }) },
      names: [['L']], stale: [],
    },
    {
      what: 'the new meta lists the new key: the old record goes',
      stored: { meta: { v: 2, seq: 2, cols: [{ order: ['t2'] }] }, 'tab:left': rec({ name: 'L' }), 'tab:t2': rec({ name: 'L', movedFrom: 'tab:left' }) },
      names: [['L']], stale: ['tab:left'],
    },
    {
      what: 'the old key is gone: the moved record is the document',
      stored: { meta: { v: 2, seq: 1, cols: [{ order: ['t1', 'left'] }] }, 'tab:t1': rec(), 'tab:t2': rec({ name: 'L', movedFrom: 'tab:left' }) },
      names: [['a.json', 'L']], stale: [],
    },
  ])('a rename cut short: $what', ({ stored, names, stale }) => {
    const plan = planRestore(store(stored))
    expect(plan.columns.map((c) => c.tabs.map((t) => t.record.name))).toEqual(names)
    expect(plan.stale).toEqual(stale)
  })

  it.each([
    ['a seq of 2^53', { v: 2, seq: 2 ** 53, cols: [{ order: ['t3', 't9007199254740992'] }] }],
    ['a seq of 2^53 - 1', { v: 2, seq: Number.MAX_SAFE_INTEGER, cols: [{ order: ['t3', 't9007199254740992'] }] }],
    ['a seq that is not a number', { v: 2, seq: 'x', cols: [{ order: ['t3', 't9007199254740992'] }] }],
  ])('%s still gives every new tab an id of its own', (_what, meta) => {
    const plan = planRestore(store({ meta, 'tab:t3': rec(), 'tab:t9007199254740992': rec(), 'tab:t4': rec() }))
    expect(ids(plan)).toEqual([['t3', 't9007199254740992', 't4']])
    const used = new Set(plan.usedIds)
    let counter = plan.seq
    const fresh: string[] = []
    for (let i = 0; i < 3; i++) {
      const next = nextTabId(counter, (id) => used.has(id))
      counter = next.counter
      used.add(next.id)
      fresh.push(next.id)
    }
    expect(fresh).toEqual(['t5', 't6', 't7'])
  })

  it('a stored tab whose id a tab of the page has already comes back under an id neither has', () => {
    const plan = planRestore(store({
      meta: { v: 2, seq: 2, active: 't2', cols: [{ order: ['t1', 't2'], cur: 't2' }] },
      'tab:t1': rec(), 'tab:t2': rec({ name: 'stored two' }),
    }), [], new Set(['t2', 't3']))
    expect(ids(plan)).toEqual([['t1', 't4']])
    expect(plan.columns[0].tabs[1]).toMatchObject({ key: 'tab:t2', record: { name: 'stored two' } })
    expect(plan).toMatchObject({ active: 't4', stale: [] })
    expect(plan.columns[0].cur).toBe('t4')
  })

  it('the next id passes ids in use and a counter it cannot count from', () => {
    const used = new Set(['t2', 't3'])
    expect(nextTabId(1, (id) => used.has(id))).toEqual({ id: 't4', counter: 4 })
    expect(nextTabId(2 ** 53, () => false).id).toBe('t1')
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
