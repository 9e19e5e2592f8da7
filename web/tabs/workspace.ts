/** The workspace's one state (its columns, the focused column, the current tab, the counters that
 * name new tabs and columns, and how far the start-up has come) and the readers every part of
 * the workspace shares. */
import type { Panel } from '../panels/panel'
import type { AppContext } from '../panels/context'
import { columnOf } from './column-model'
import { labelOf } from './names'
import { nextTabId } from './restore-plan'
import type { Column, TabsView } from './types'

/** Everything the workspace's parts share, in one place: no part keeps a copy of it. */
export interface WorkspaceState {
  /** Left to right. */
  readonly cols: Column[]
  /** Where a new tab goes; the current tab's column once one is activated. */
  focused: Column | null
  current: string | null
  /** The number of the last tab id given out (or reserved). */
  tabCounter: number
  /** Ids the store holds or its meta lists: a new tab never takes one, whatever the counter says. */
  readonly reservedIds: Set<string>
  colCounter: number
  // A tab gets its editor component when it is first shown: a restored tab, or one of a batch of
  // opened files, that nobody looks at costs no component. The tabs that the restore shows get
  // theirs at the end of the start-up, if they are still shown then, so that one covered by a
  // file named at start is not drawn for nothing.
  /** The stored tabs are being rebuilt. */
  restoring: boolean
  /** The start-up has not ended: a shown tab waits for its editor. */
  startingUp: boolean
  // Until the restore has read which ids the store holds, a new tab could take one of them, and
  // closing it would delete that stored record: tabs asked for meanwhile are made once it is done.
  /** The restore is over, whichever way it went. */
  restored: boolean
  /** What was asked for before the restore was over, in its order. */
  readonly afterRestore: Array<() => void>
}

export function createWorkspaceState(): WorkspaceState {
  return {
    cols: [], focused: null, current: null,
    tabCounter: 0, reservedIds: new Set(), colCounter: 0,
    restoring: false, startingUp: true, restored: false, afterRestore: [],
  }
}

/** The readers over the state and the page's panel registry. */
export interface WorkspaceView extends TabsView {
  state: WorkspaceState
  /** Whether `id` names a tab (not one of the registry's side entries). */
  isTab(id: unknown): id is string
}

export function createView(ctx: AppContext, state: WorkspaceState): WorkspaceView {
  const { panels } = ctx
  const { cols } = state
  function isTab(id: unknown): id is string {
    return typeof id === 'string' && id !== 'left' && id !== 'right' && Object.hasOwn(panels, id)
  }
  return {
    ctx, state, cols, isTab,
    panel: (id) => (isTab(id) ? panels[id] : undefined),
    colOf: (id) => columnOf(cols, id),
    label: (p: Panel | undefined) => labelOf(p?.name),
    order: () => cols.flatMap((c) => c.order),
  }
}

/** Runs `make` once the restore is over; answers whether it had to wait for it. */
export function deferUntilRestored(state: WorkspaceState, make: () => void): boolean {
  if (state.restored) return false
  state.afterRestore.push(make)
  return true
}

/** A fresh tab id: past the counter, and taken by no open, stored or listed tab. */
export function newTabId(state: WorkspaceState, panels: AppContext['panels']): string {
  const next = nextTabId(state.tabCounter, (id) => state.reservedIds.has(id) || Object.hasOwn(panels, id))
  state.tabCounter = next.counter
  return next.id
}

/** Tab ids up to `seq`, and `ids`, were given out in an earlier run or another page. */
export function reserveIds(state: WorkspaceState, seq: number, ids: readonly string[]): void {
  state.tabCounter = Math.max(state.tabCounter, seq)
  for (const id of ids) state.reservedIds.add(id)
}

/** The arrangement as the store keeps it. */
export function storedArrangement(state: WorkspaceState) {
  const { cols, focused } = state
  return {
    v: 2,
    seq: state.tabCounter,
    active: state.current,
    focus: focused ? Math.max(0, cols.indexOf(focused)) : 0,
    cols: cols.map((c) => ({ order: [...c.order], cur: c.cur, w: c.w })),
  }
}

/** The columns as outside checks read them: copies, so that nothing outside changes the state. */
export function columnsSnapshot(state: WorkspaceState) {
  return state.cols.map((c) => ({ id: c.id, order: [...c.order], cur: c.cur, w: c.w, focused: c === state.focused }))
}
