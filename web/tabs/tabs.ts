/** The tab workspace: documents as tabs in up to three columns, kept in the workspace store and
 * brought back at the next start. */
import './tabs.css'
import type { AppContext, TabsApi } from '../shell/context'
import { createPersistence } from './persistence'
import { createColumnModel } from './column-model'
import { createStrip } from './strip'
import { createVisibility } from './visibility'
import { createLifecycle } from './lifecycle'
import { createOpening } from './opening'
import { createQuitting } from './quitting'
import { createMoves } from './moves'
import { createSides } from './sides'
import { createQuestions } from './questions'
import { createTransfers, replaceContent } from './transfers'
import type { Workspace } from './types'
import { columnsSnapshot, createView, createWorkspaceState, reserveIds, storedArrangement } from './workspace'

export type { Column, CreateTabOptions } from './types'

export function initTabs(ctx: AppContext): TabsApi {
  const { panels } = ctx
  const workspaceEl = document.getElementById('workspace')!

  const state = createWorkspaceState()
  const view = createView(ctx, state)
  const { cols } = state
  const { isTab, panel, colOf, label, order } = view
  const questions = createQuestions(ctx)

  const { compared, compareStrip } = createSides(view)

  // ---- columns ------------------------------------------------------------------------------

  const columns = createColumnModel(state, {
    build: (id) => strip.buildColumn(id),
    removed: (col) => col.el.remove(),
    hide: (id) => hide(panel(id)),
    show: (id) => {
      const p = panel(id)
      if (p) show(p)
    },
  })
  const { addColumn, removeColumn } = columns
  const visibility = createVisibility(ctx, state)
  const { hide, show } = visibility

  // ---- the store --------------------------------------------------------------------------

  const { persist, writeMeta, deleteRecord, flush, boundedFlush, storeProblem, restore: restoreStored, keeps } = createPersistence({
    ctx, cols, panel, colOf, label, order,
    meta: () => storedArrangement(state),
    reserveIds: (seq, ids) => reserveIds(state, seq, ids),
    addColumn: () => addColumn(),
    removeColumn,
    createTab: (opts) => life.createTab(opts),
    discard: (id) => {
      if (colOf(id) || !isTab(id)) return
      life.takeDown(panels[id])
    },
    drop: (id) => life.drop(id),
    activate: (id, opts) => life.activate(id, opts),
    focusColumn: (col) => {
      state.focused = col
    },
    render: () => strip.renderTabs(),
  })

  // ---- tabs ---------------------------------------------------------------------------------

  const life = createLifecycle({ ...view, columns, visibility, store: { persist, writeMeta, deleteRecord }, questions, strip: () => strip })
  const { createTab, newTab, activate, focusColumn, step, updateTitles, changed, rename, commitRename, duplicate, closeTab, closeOthers, closeRight } = life

  // ---- moving between columns -----------------------------------------------------------

  const moves = createMoves({ ...view, columns, life, store: { writeMeta }, strip: () => strip })
  const { moveTab, moveToNeighbour, focusNeighbour, equalize } = moves

  // ---- opening and leaving ----------------------------------------------------------------

  const opening = createOpening({ ...view, columns, life, store: { persist, restore: restoreStored }, strip: () => strip })
  const quitting = createQuitting({ ...view, life, store: { boundedFlush, keeps, storeProblem }, questions })
  quitting.catchLeavingLinks()
  const { openFile, openFiles, openBatch, openDoc } = opening
  const { saveAll, confirmQuit, leave } = quitting

  // ---- copying and transforming ----------------------------------------------------------

  const { copyAcross, transformAcross, transformToNew, copyTo, copyToDialog } = createTransfers({ ctx, cols, panel, colOf, label, order, createTab })

  // ---- assembly -----------------------------------------------------------------------------

  const ws: Workspace = {
    ctx, cols,
    focused: () => state.focused,
    current: () => state.current,
    panel, colOf, label, order, activate, focusColumn, newTab,
    closeTab: (id) => closeTab(id), closeOthers, closeRight, duplicate, rename, commitRename, moveTab, step,
    moveToNeighbour, focusNeighbour,
    writeMeta, equalize, copyAcross, transformAcross,
    compareStrip,
    compared, updateTitles,
  }
  const strip = createStrip(ws, workspaceEl)
  workspaceEl.replaceChildren()
  workspaceEl.classList.remove('tabs-mode')
  document.body.classList.add('tabs-mode')
  strip.install()

  const api: TabsApi = {
    restore: opening.restore,
    mountShown: opening.mountShown,
    createTab,
    newTab,
    closeTab,
    closeOthers,
    closeRight,
    duplicate: (id: string) => duplicate(id),
    rename,
    activate,
    step,
    openFile,
    openFiles,
    openBatch,
    openDoc,
    changed,
    persist,
    flush,
    leave,
    confirmQuit,
    saveAll,
    copyToDialog,
    copyTo,
    transformToNew,
    replaceContent: (targetId, content, parser) => {
      const target = panel(targetId)
      if (target) replaceContent(ctx, target, content, parser)
    },
    moveToNewColumn: (id) => moveTab(id, 'new'),
    moveToNeighbour,
    focusNeighbour,
    focusAt: (x: number, y: number) => strip.focusAt(x, y),
    equalize,
    current: () => state.current,
    order,
    render: () => {
      strip.renderTabs()
      updateTitles()
    },
    panel,
    columns: () => columnsSnapshot(state),
  }
  return api
}
