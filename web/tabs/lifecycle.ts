/** A tab's life: made, shown and focused, renamed, duplicated, and closed (asking first when it
 * holds changes). */
import type { Panel } from '../panels/panel'
import { settleEditor } from '../panels/panel'
import { isMode } from '../base/modes'
import { optionalFeature } from '../base/features'
import { saveUi } from '../base/settings'
import { suffixName, untitledName, isPristine } from './names'
import { wrapIndex } from './columns'
import type { ColumnModel } from './column-model'
import type { Persistence } from './persistence'
import type { Questions } from './questions'
import type { Strip } from './strip'
import type { Visibility } from './visibility'
import type { Column, CreateTabOptions } from './types'
import { deferUntilRestored, newTabId, type WorkspaceView } from './workspace'
import { copyOfDocument } from './transfers'

const NEW_TAB_FOCUS_DELAY_MS = 50

/** What a tab's life needs of the rest of the workspace. */
export interface LifecycleHost extends WorkspaceView {
  columns: ColumnModel<Column>
  visibility: Visibility
  store: Pick<Persistence, 'persist' | 'writeMeta' | 'deleteRecord'>
  questions: Pick<Questions, 'askSave'>
  /** The tab strip, which is made over the workspace's parts and so after them. */
  strip(): Strip
}

export interface Lifecycle {
  createTab(opts?: CreateTabOptions): Panel
  /** A new empty tab in the focused column, focused a moment later; nothing while the start-up
   * restore runs (the tab is made once it is done). */
  newTab(): Panel | undefined
  /** Takes a tab out of the workspace, leaving its record alone. */
  drop(id: string): void
  /** Takes away what a tab that failed to be built left behind. */
  discard(id: string): void
  activate(id: string, opts?: { focus?: boolean }): void
  focusColumn(col: Column, focus?: boolean): void
  step(dir: number): void
  updateTitles(): void
  /** A change hook: refreshes the tab and, for the current one, the titles. */
  changed(p: Panel | undefined): void
  /** `isPristine`, after the editor has reported what the user typed. */
  pristineNow(p: Panel): boolean
  rename(id: string): void
  commitRename(id: string, text: string): void
  duplicate(id: string): Panel | undefined
  closeTab(id: string, opts?: { force?: boolean }): Promise<boolean>
  closeOthers(id: string): Promise<void>
  closeRight(id: string): Promise<boolean>
}

export function createLifecycle(host: LifecycleHost): Lifecycle {
  const { ctx, state, cols, isTab, panel, colOf, label, order, columns, strip, questions } = host
  const { panels, t } = ctx
  const { addColumn, detachTab } = columns
  const { watchScroll, hide, show, restoreScroll } = host.visibility
  const { persist, writeMeta, deleteRecord } = host.store

  /** Whether the tab is changed, counting what its editor has not reported yet: every decision
   * that drops or replaces a document asks this, not `dirty` alone. */
  function changedNow(p: Panel): boolean {
    settleEditor(p)
    return p.dirty
  }

  function pristineNow(p: Panel): boolean {
    return !changedNow(p) && isPristine(p)
  }

  function nextUntitled(): string {
    return untitledName(order().map((id) => label(panel(id))), (n) => t('tabs.untitled', { n }))
  }

  function createTab(opts: CreateTabOptions = {}): Panel {
    const id = opts.id ?? newTabId(state, panels)
    const col = opts.col ?? state.focused ?? cols[0] ?? addColumn()
    if (!state.focused) state.focused = col
    const text = opts.text ?? ''
    const name = opts.name ? opts.name : nextUntitled()
    const p = ctx.buildPanel(id)
    watchScroll(p)
    ctx.applyTranslations(p.el)
    p.mode = isMode(opts.mode) ? opts.mode : text !== '' ? 'tree' : 'text'
    p.name = name
    p.schema = (opts.schema ?? null) as Panel['schema']
    col.body.append(p.el)
    const activateIt = opts.activate !== false
    const shown = activateIt || !col.cur
    // A tab made behind the shown one is hidden from its first moment.
    if (!shown) hide(p)
    ctx.createEditorFor(p, text, { defer: state.restoring || !shown, tooDeep: opts.tooDeep, known: opts.known })
    p.path = opts.path ? opts.path : undefined
    p.dirty = Boolean(opts.dirty)
    if (p.schema) void ctx.applySchema(p, p.schema, { quiet: true })
    const after = opts.after ?? (activateIt ? col.cur : null)
    const at = after ? col.order.indexOf(after) : -1
    if (at >= 0) col.order.splice(at + 1, 0, id)
    else col.order.push(id)
    // The restore lays out the strips once, at its end.
    if (!opts.quiet && !state.restoring) strip().renderTabs()
    if (shown) activate(id, { focus: false })
    persist(p, text)
    if (!opts.quiet) writeMeta()
    return p
  }

  /** Takes a tab's panel out of the page and the registry; its record is the caller's. */
  function takeDown(p: Panel): void {
    try {
      p.editor?.destroy()
    } catch {
      // A half-built editor may fail to tear down; the tab goes regardless.
    }
    p.el.remove()
    delete panels[p.side]
    ctx.forgetPanel(p.side)
  }

  function activate(id: string, { focus = true }: { focus?: boolean } = {}): void {
    const p = panel(id)
    const col = colOf(id)
    if (!p || !col) return
    if (col.cur && col.cur !== id) hide(panel(col.cur))
    col.cur = id
    show(p)
    const moved = state.focused !== col
    state.focused = col
    state.current = id
    ctx.setActive(id)
    restoreScroll(p)
    if (moved) strip().layoutColumns()
    strip().fitToolbar(p)
    for (const tid of order()) strip().refreshTab(tid)
    strip().revealTab(id)
    updateTitles()
    writeMeta()
    optionalFeature('compare')?.sync()
    if (focus) {
      setTimeout(() => {
        if (panels[id] !== p || state.current !== id) return
        try {
          p.editor?.focus()
        } catch {
          // A destroyed or hidden editor cannot take the focus; nothing is lost.
        }
      }, 0)
    }
  }

  function focusColumn(col: Column, focus = true): void {
    if (!cols.includes(col) || !col.cur) return
    if (state.focused === col && state.current === col.cur) return
    activate(col.cur, { focus })
  }

  function step(dir: number): void {
    const col = state.focused
    if (!col || col.order.length < 2 || !state.current) return
    const i = col.order.indexOf(state.current)
    activate(col.order[wrapIndex(i, dir, col.order.length)])
  }

  /** Focuses the new tab's editor a moment later, unless the user has put the focus somewhere
   * in the meantime (a rename field, a dialog, another editor): that focus stays theirs. */
  function focusLater(p: Panel): void {
    const before = document.activeElement
    setTimeout(() => {
      if (state.current !== p.side || panels[p.side] !== p) return
      const now = document.activeElement
      if (now && now !== before && now !== document.body) return
      try {
        p.editor?.focus()
      } catch {
        // See activate.
      }
    }, NEW_TAB_FOCUS_DELAY_MS)
  }

  function newTab(): Panel | undefined {
    if (deferUntilRestored(state, () => void newTab())) return undefined
    const p = createTab({})
    focusLater(p)
    return p
  }

  function updateTitles(): void {
    const p = state.current ? panel(state.current) : undefined
    if (!p) return
    document.title = (p.dirty ? '● ' : '') + label(p) + ' — Velmor'
    ctx.desktop()?.updateTitle()
  }

  function changed(p: Panel | undefined): void {
    if (!p || !colOf(p.side)) return
    strip().refreshTab(p.side)
    if (p.side === state.current) updateTitles()
  }

  function rename(id: string): void {
    if (!panel(id) || !strip().tabEl(id)) return
    activate(id, { focus: false })
    strip().openRename(id)
  }

  function commitRename(id: string, text: string): void {
    const p = panel(id)
    const name = text.trim()
    if (p && name && name !== p.name) {
      p.name = name
      ctx.ui.names[id] = name
      saveUi()
      ctx.updateNameEl(p)
      persist(p, p.lastText || ctx.getText(p))
    }
    strip().refreshTab(id)
    updateTitles()
  }

  function duplicate(id: string): Panel | undefined {
    const p = panel(id)
    const col = colOf(id)
    if (!p || !col) return undefined
    return createTab({
      ...copyOfDocument(ctx, p), name: suffixName(label(p), t('tabs.copySuffix')), mode: p.mode, dirty: true,
      schema: p.schema, col,
    })
  }

  async function closeTab(id: string, { force = false }: { force?: boolean } = {}): Promise<boolean> {
    const p = panel(id)
    if (!p) return true
    if (!force && changedNow(p)) {
      if (state.current !== id) activate(id, { focus: false })
      const answer = await questions.askSave(label(p))
      if (answer === 'cancel') return false
      if (answer === 'save' && !(await ctx.quickSave(p))) return false
    }
    if (!colOf(id)) return true
    const wasCurrent = state.current === id
    const col = detachTab(id)!
    takeDown(p)
    deleteRecord(id)
    if (wasCurrent) {
      state.current = null
      const next = cols.includes(col) ? col : state.focused && cols.includes(state.focused) ? state.focused : cols[0]
      if (next?.cur) activate(next.cur)
      else {
        state.focused = cols[0] ?? null
        newTab()
      }
    } else if (!state.focused || !cols.includes(state.focused)) {
      state.focused = (state.current ? colOf(state.current) : undefined) ?? cols[0] ?? null
    }
    strip().renderTabs()
    writeMeta()
    optionalFeature('compare')?.sync()
    return true
  }

  async function closeMany(ids: string[]): Promise<boolean> {
    for (const id of ids) if (!(await closeTab(id))) return false
    return true
  }

  async function closeOthers(id: string): Promise<void> {
    const col = colOf(id)
    if (col) await closeMany(col.order.filter((x) => x !== id))
    activate(id)
  }

  async function closeRight(id: string): Promise<boolean> {
    const col = colOf(id)
    if (!col) return true
    return closeMany(col.order.slice(col.order.indexOf(id) + 1))
  }

  function drop(id: string): void {
    const p = panel(id)
    if (!p) return
    detachTab(id)
    takeDown(p)
    if (state.current === id) state.current = null
  }

  function discard(id: string): void {
    if (colOf(id) || !isTab(id)) return
    takeDown(panels[id])
  }

  return {
    createTab, newTab, drop, discard, activate, focusColumn, step, updateTitles, changed, pristineNow,
    rename, commitRename, duplicate, closeTab, closeOthers, closeRight,
  }
}
