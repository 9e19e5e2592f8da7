import { describe, expect, it } from 'vitest'
import { createColumnModel, type ColumnSlot, type ColumnsState } from './column-model'

// A workspace written as its columns, left to right, with the shown tab of each in brackets:
// "a [b] | [c]". The focused column is the one given by index.
function workspace(layout: string, focus = 0) {
  const cols: ColumnSlot[] = layout.split('|').map((part, i) => {
    const ids = part.trim().split(/\s+/).filter(Boolean)
    const cur = ids.find((id) => id.startsWith('['))?.slice(1, -1) ?? null
    return { id: 'c' + (i + 1), order: ids.map((id) => id.replace(/[[\]]/g, '')), cur, w: 1 }
  })
  const state: ColumnsState<ColumnSlot> = { cols, focused: cols[focus] ?? null, colCounter: cols.length }
  const log: string[] = []
  const model = createColumnModel(state, {
    build: (id) => ({ id, order: [], cur: null, w: 1 }),
    removed: (col) => log.push('removed ' + col.id),
    hide: (id) => log.push('hide ' + id),
    show: (id) => log.push('show ' + id),
  })
  const seen = () => ({
    layout: cols.map((c) => c.order.map((id) => (id === c.cur ? `[${id}]` : id)).join(' ')).join(' | '),
    w: cols.map((c) => c.w),
    focus: state.focused ? cols.indexOf(state.focused) : null,
    log,
  })
  return { cols, model, seen }
}

describe('taking a tab out of its column', () => {
  it.each([
    { what: 'the shown tab hands over to the one after it', layout: 'a [b] c d', id: 'b', want: { layout: 'a [c] d', w: [1], focus: 0, log: ['hide b', 'show c'] } },
    { what: 'the last shown tab hands over to the one before it', layout: 'a b [c]', id: 'c', want: { layout: 'a [b]', w: [1], focus: 0, log: ['hide c', 'show b'] } },
    { what: 'a tab not shown leaves the shown one alone', layout: 'a [b]', id: 'a', want: { layout: '[b]', w: [1], focus: 0, log: [] } },
    { what: 'the only column stays, empty', layout: '[a]', id: 'a', want: { layout: '', w: [1], focus: 0, log: ['hide a'] } },
    {
      what: 'an emptied column goes; its weight and the focus go to its left neighbour',
      layout: '[a] | [b] | [c]', focus: 1, id: 'b', want: { layout: '[a] | [c]', w: [2, 1], focus: 0, log: ['hide b', 'removed c2'] },
    },
    {
      what: 'an emptied first column hands on to its right neighbour',
      layout: '[a] | [b]', focus: 0, id: 'a', want: { layout: '[b]', w: [2], focus: 0, log: ['hide a', 'removed c1'] },
    },
  ])('$what', ({ layout, focus, id, want }) => {
    const { model, seen, cols } = workspace(layout, focus)
    const from = model.colOf(id)
    expect(model.detachTab(id)).toBe(from)
    expect(seen()).toEqual(want)
    expect(cols.length).toBeGreaterThan(0)
  })
})

describe('moving a tab', () => {
  it.each([
    { what: 'reorders within its column', layout: '[a] b c', id: 'a', to: 0, index: 3, kind: 'reordered', want: 'b c [a]', log: [] },
    { what: 'goes to the place given in another column, unshown', layout: '[a] b | [c] d', id: 'b', to: 1, index: 1, kind: 'moved', want: '[a] | c b d', log: ['hide c'] },
    { what: 'clamps the place to the column’s start', layout: '[a] b | [c] d', id: 'b', to: 1, index: -1, kind: 'moved', want: '[a] | b c d', log: ['hide c'] },
    { what: 'leaves its shown place to the tab after it', layout: '[a] b | [c]', id: 'a', to: 1, index: undefined, kind: 'moved', want: '[b] | c a', log: ['hide a', 'show b', 'hide c'] },
    { what: 'makes a new column on the right', layout: '[a] | [b] c', id: 'c', to: 'new', index: undefined, kind: 'moved', want: '[a] | [b] | c', log: [] },
    { what: 'does not split off the last column’s only tab', layout: '[a] | [b]', id: 'b', to: 'new', index: undefined, kind: 'stays', want: '[a] | [b]', log: [] },
    { what: 'makes no column past the limit', layout: '[a] | [b] | [c] d', id: 'd', to: 'new', index: undefined, kind: 'full', want: '[a] | [b] | [c] d', log: [] },
    { what: 'does not move a tab that is in no column', layout: '[a] | [b]', id: 'x', to: 1, index: undefined, kind: 'stays', want: '[a] | [b]', log: [] },
  ] as const)('$what', ({ layout, id, to, index, kind, want, log }) => {
    const { model, seen, cols } = workspace(layout)
    const moved = model.moveTab(id, to === 'new' ? 'new' : cols[to], index)
    expect(moved.kind).toBe(kind)
    if (moved.kind === 'moved') expect(moved.dest).toBe(model.colOf(id))
    expect(seen()).toMatchObject({ layout: want, log })
  })

  it('a new column takes half the weight of the last one', () => {
    const { model, seen, cols } = workspace('[a] | [b] c')
    cols[1].w = 1.5
    model.moveTab('c', 'new')
    expect(seen().w).toEqual([1, 0.75, 0.75])
    expect(cols.map((c) => c.id)).toEqual(['c1', 'c2', 'c3'])
  })
})

describe('the neighbour a tab moves to', () => {
  it.each([
    { what: 'the column on the right', layout: '[a] | [b]', id: 'a', want: 1 },
    { what: 'a new column when there is none on the right', layout: '[a] b', id: 'a', want: 'new' },
    { what: 'the column on the left when the tab is alone in the last column', layout: '[a] | [b]', id: 'b', want: 0 },
    { what: 'the column on the left when no column can be added', layout: '[a] | [b] | [c] d', id: 'd', want: 1 },
    { what: 'none for a lone tab in a lone column', layout: '[a]', id: 'a', want: undefined },
  ])('$what', ({ layout, id, want }) => {
    const { model, cols } = workspace(layout)
    const got = model.neighbourOf(id)
    expect(got === 'new' || got === undefined ? got : cols.indexOf(got)).toBe(want)
  })
})
