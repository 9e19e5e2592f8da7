/** The tab workspace: documents as tabs in up to three columns, kept in the workspace store and
 * brought back at the next start. This module puts its parts together over one state. */
import './tabs.css'
import type { TabsApi } from '../base/context'
import type { AppContext } from '../panels/context'
import { createColumnModel } from './column-model'
import { createLifecycle } from './lifecycle'
import { createMoves } from './moves'
import { createOpening } from './opening'
import { createPersistence } from './persistence'
import { createQuestions } from './questions'
import { createQuitting } from './quitting'
import { createSides } from './sides'
import { createStrip, type Strip } from './strip'
import { createTransfers, replaceContent } from './transfers'
import { createVisibility } from './visibility'
import type { Workspace } from './types'
import { columnsSnapshot, createView, createWorkspaceState, reserveIds, storedArrangement } from './workspace'

export type { Column, CreateTabOptions } from './types'

export function initTabs(ctx: AppContext): TabsApi {
  const workspaceEl = document.getElementById('workspace')!
  const state = createWorkspaceState()
  const view = createView(ctx, state)
  const { panel } = view
  const questions = createQuestions(ctx)
  const sides = createSides(view)
  const visibility = createVisibility(ctx, state)
  // The strip is made over all the parts, so last; the parts reach it only once the page runs.
  const theStrip = (): Strip => strip

  const columns = createColumnModel(state, {
    build: (id) => strip.buildColumn(id),
    removed: (col) => col.el.remove(),
    hide: (id) => visibility.hide(panel(id)),
    show: (id) => {
      const p = panel(id)
      if (p) visibility.show(p)
    },
  })
  // The store rebuilds tabs through the life cycle, which in turn keeps each tab in the store.
  const store = createPersistence({
    ...view,
    meta: () => storedArrangement(state),
    reserveIds: (seq, ids) => reserveIds(state, seq, ids),
    addColumn: () => columns.addColumn(),
    removeColumn: columns.removeColumn,
    createTab: (opts) => life.createTab(opts),
    discard: (id) => life.discard(id),
    drop: (id) => life.drop(id),
    activate: (id, opts) => life.activate(id, opts),
    focusColumn: (col) => {
      state.focused = col
    },
    render: () => strip.renderTabs(),
  })
  const life = createLifecycle({ ...view, columns, visibility, store, questions, strip: theStrip })
  const moves = createMoves({ ...view, columns, life, store, strip: theStrip })
  const opening = createOpening({ ...view, columns, life, store, strip: theStrip })
  const quitting = createQuitting({ ...view, life, store, questions })
  quitting.catchLeavingLinks()
  const transfers = createTransfers({ ...view, createTab: life.createTab })

  const ws: Workspace = {
    ...view,
    focused: () => state.focused,
    current: () => state.current,
    activate: life.activate, focusColumn: life.focusColumn, newTab: life.newTab,
    closeTab: (id) => life.closeTab(id), closeOthers: life.closeOthers, closeRight: life.closeRight,
    duplicate: life.duplicate, rename: life.rename, commitRename: life.commitRename, step: life.step,
    moveTab: moves.moveTab, moveToNeighbour: moves.moveToNeighbour, focusNeighbour: moves.focusNeighbour,
    writeMeta: store.writeMeta, equalize: moves.equalize,
    copyAcross: transfers.copyAcross, transformAcross: transfers.transformAcross,
    compareStrip: sides.compareStrip, compared: sides.compared, updateTitles: life.updateTitles,
  }
  const strip = createStrip(ws, workspaceEl)
  workspaceEl.replaceChildren()
  workspaceEl.classList.remove('tabs-mode')
  document.body.classList.add('tabs-mode')
  strip.install()

  return {
    restore: opening.restore,
    mountShown: opening.mountShown,
    createTab: life.createTab,
    newTab: life.newTab,
    closeTab: life.closeTab,
    closeOthers: life.closeOthers,
    closeRight: life.closeRight,
    duplicate: (id: string) => life.duplicate(id),
    rename: life.rename,
    activate: life.activate,
    step: life.step,
    openFile: opening.openFile,
    openFiles: opening.openFiles,
    openBatch: opening.openBatch,
    openDoc: opening.openDoc,
    changed: life.changed,
    persist: store.persist,
    flush: store.flush,
    leave: quitting.leave,
    confirmQuit: quitting.confirmQuit,
    saveAll: quitting.saveAll,
    copyToDialog: transfers.copyToDialog,
    copyTo: transfers.copyTo,
    transformToNew: transfers.transformToNew,
    replaceContent: (targetId, content, parser) => {
      const target = panel(targetId)
      if (target) replaceContent(ctx, target, content, parser)
    },
    moveToNewColumn: (id) => moves.moveTab(id, 'new'),
    moveToNeighbour: moves.moveToNeighbour,
    focusNeighbour: moves.focusNeighbour,
    focusAt: (x: number, y: number) => strip.focusAt(x, y),
    equalize: moves.equalize,
    current: () => state.current,
    order: view.order,
    render: () => {
      strip.renderTabs()
      life.updateTitles()
    },
    panel,
    columns: () => columnsSnapshot(state),
  }
}
