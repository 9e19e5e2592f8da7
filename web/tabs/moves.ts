/** Moving tabs between columns and evening out the columns' widths, on the page: the column model
 * decides, and this shows the outcome. */
import type { ColumnModel } from './column-model'
import type { Lifecycle } from './lifecycle'
import type { Persistence } from './persistence'
import type { Strip } from './strip'
import type { Column } from './types'
import type { WorkspaceView } from './workspace'

/** What moving tabs needs of the rest of the workspace. */
export interface MovesHost extends WorkspaceView {
  columns: ColumnModel<Column>
  life: Pick<Lifecycle, 'activate' | 'focusColumn'>
  store: Pick<Persistence, 'writeMeta'>
  strip(): Strip
}

export interface Moves {
  /** Moves the tab to `index` of the column (its end when left out), or to a new column on the
   * right, keeping its editor and undo history; answers whether it moved. */
  moveTab(id: string, target: 'new' | Column, index?: number): boolean
  /** Moves the tab (the current one when left out) to the column beside it; undefined when
   * there is nowhere to go. */
  moveToNeighbour(id?: string | null): boolean | undefined
  /** Focuses the column `dir` steps to the right (left when negative), if there is one. */
  focusNeighbour(dir: number): void
  equalize(): void
}

export function createMoves(host: MovesHost): Moves {
  const { ctx, state, cols, panel, columns, strip } = host
  const { t, toast } = ctx
  const { activate, focusColumn } = host.life
  const { writeMeta } = host.store

  function moveTab(id: string, target: 'new' | Column, index?: number): boolean {
    const moved = columns.moveTab(id, target, index)
    switch (moved.kind) {
      case 'full':
        toast(t('split.max'), { type: 'warn' })
        return false
      case 'stays':
        return false
      case 'reordered':
        strip().renderTabs()
        writeMeta()
        return true
      case 'moved':
        moved.dest.body.append(panel(id)!.el)
        strip().renderTabs()
        activate(id, { focus: false })
        return true
    }
  }

  function moveToNeighbour(id: string | null = state.current): boolean | undefined {
    const dest = id ? columns.neighbourOf(id) : undefined
    return id && dest ? moveTab(id, dest) : undefined
  }

  function focusNeighbour(dir: number): void {
    if (!state.focused) return
    const col = cols[cols.indexOf(state.focused) + dir]
    if (col) focusColumn(col, true)
  }

  function equalize(): void {
    columns.equalize()
    strip().layoutColumns()
    writeMeta()
  }

  return { moveTab, moveToNeighbour, focusNeighbour, equalize }
}
