/** The column model: which columns there are, which tabs each holds in which order, which one
 * each shows, their weights and the focused column, as tabs come, go and move. DOM-free: the
 * page's side of a change (building a column, showing a tab) goes through the hooks. */
import { reorder } from './columns'
import { MAX_COLUMNS } from './restore-plan'

/** What the model reads and changes of a column. */
export interface ColumnSlot {
  id: string
  order: string[]
  cur: string | null
  w: number
}

/** What the model reads and changes of the workspace. */
export interface ColumnsState<C extends ColumnSlot> {
  readonly cols: C[]
  focused: C | null
  colCounter: number
}

export interface ColumnHooks<C extends ColumnSlot> {
  /** Makes the column of this id (its elements, for the page). */
  build(id: string): C
  /** The column has left the model. */
  removed(col: C): void
  /** The tab stops being shown in its column. */
  hide(id: string): void
  /** The tab becomes the one its column shows. */
  show(id: string): void
}

/** How a move went: not at all (and why), within its column, or to another column. */
export type MoveResult<C> =
  | { kind: 'full' }
  | { kind: 'stays' }
  | { kind: 'reordered' }
  | { kind: 'moved'; dest: C }

export interface ColumnModel<C extends ColumnSlot> {
  colOf(id: string): C | undefined
  /** A new, empty column at `index` (clamped; the end when left out). */
  addColumn(index?: number): C
  /** Takes the column out; its weight goes to its left neighbour (else its right one) unless
   * `handOnWeight` is false, and so does the focus. */
  removeColumn(col: C, handOnWeight?: boolean): void
  /** Takes the tab out of its column: a shown tab hands over to the tab after it (else the one
   * before), and a column left empty goes unless it is the last one. Answers the column it was in. */
  detachTab(id: string): C | undefined
  /** Moves the tab to `index` of `target` (its end when left out), or into a new column on the
   * right, which takes half the weight of the last one. The tab that moves is left unshown in
   * another column: the caller shows it. */
  moveTab(id: string, target: 'new' | C, index?: number): MoveResult<C>
  /** Where "move to the neighbour" takes the tab: the column on its right, else a new one when
   * there is room and the tab leaves something behind, else the column on its left. */
  neighbourOf(id: string): 'new' | C | undefined
  /** Gives every column the same weight. */
  equalize(): void
}

/** The column that holds the tab, if any does. */
export function columnOf<C extends ColumnSlot>(cols: readonly C[], id: string): C | undefined {
  return cols.find((c) => c.order.includes(id))
}

export function createColumnModel<C extends ColumnSlot>(state: ColumnsState<C>, hooks: ColumnHooks<C>): ColumnModel<C> {
  const { cols } = state
  const colOf = (id: string) => columnOf(cols, id)

  function addColumn(index = cols.length): C {
    const col = hooks.build('c' + ++state.colCounter)
    cols.splice(Math.max(0, Math.min(cols.length, index)), 0, col)
    return col
  }

  function removeColumn(col: C, handOnWeight = true): void {
    const i = cols.indexOf(col)
    if (i < 0) return
    const neighbour = cols[i - 1] ?? cols[i + 1] ?? null
    if (neighbour && handOnWeight) neighbour.w += col.w
    cols.splice(i, 1)
    hooks.removed(col)
    if (state.focused === col) state.focused = neighbour
  }

  function detachTab(id: string): C | undefined {
    const col = colOf(id)
    if (!col) return undefined
    const at = col.order.indexOf(id)
    col.order.splice(at, 1)
    if (col.cur === id) {
      hooks.hide(id)
      col.cur = col.order[at] ?? col.order[col.order.length - 1] ?? null
      if (col.cur) hooks.show(col.cur)
    }
    if (!col.order.length && cols.length > 1) removeColumn(col)
    return col
  }

  function moveTab(id: string, target: 'new' | C, index?: number): MoveResult<C> {
    const source = colOf(id)
    if (!source) return { kind: 'stays' }
    let dest: C
    if (target === 'new') {
      if (cols.length >= MAX_COLUMNS) return { kind: 'full' }
      const last = cols[cols.length - 1]
      if (source === last && source.order.length === 1) return { kind: 'stays' }
      dest = addColumn()
      last.w /= 2
      dest.w = last.w
    } else dest = target
    if (!cols.includes(dest)) return { kind: 'stays' }
    if (dest === source) {
      source.order = reorder(source.order, id, index)
      return { kind: 'reordered' }
    }
    detachTab(id)
    const at = index === undefined ? dest.order.length : Math.max(0, Math.min(dest.order.length, index))
    dest.order.splice(at, 0, id)
    if (dest.cur) hooks.hide(dest.cur)
    dest.cur = null
    return { kind: 'moved', dest }
  }

  function neighbourOf(id: string): 'new' | C | undefined {
    const col = colOf(id)
    if (!col) return undefined
    const i = cols.indexOf(col)
    if (cols[i + 1]) return cols[i + 1]
    if (cols.length < MAX_COLUMNS && col.order.length > 1) return 'new'
    return cols[i - 1]
  }

  function equalize(): void {
    for (const c of cols) c.w = 1
  }

  return { colOf, addColumn, removeColumn, detachTab, moveTab, neighbourOf, equalize }
}
