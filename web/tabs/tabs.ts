/** The tab workspace: documents as tabs in up to three columns, kept in the workspace store and
 * brought back at the next start. */
import './tabs.css'
import type { AppContext, FileBatch, FileDoc, LegacyDoc, TabsApi } from '../shell/context'
import { settleEditor, type Panel } from '../panels/panel'
import { isMode } from '../panels/modes'
import { feature, optionalFeature } from '../shell/features'
import { report } from '../kit/toast'
import { saveUi } from '../shell/settings'
import { labelOf, suffixName, untitledName, samePath, isPristine } from './names'
import { MAX_COLUMNS, nextTabId } from './restore-plan'
import { createPersistence } from './persistence'
import { reorder, wrapIndex } from './columns'
import { createStrip } from './strip'
import { createQuestions } from './questions'
import { copyOfDocument, createTransfers, replaceContent } from './transfers'
import type { Column, CreateTabOptions, Workspace } from './types'

export type { Column, CreateTabOptions } from './types'

const NEW_TAB_FOCUS_DELAY_MS = 50

export function initTabs(ctx: AppContext): TabsApi {
  const { panels, t, toast } = ctx
  const workspaceEl = document.getElementById('workspace')!

  const cols: Column[] = []
  let focused: Column | null = null
  let current: string | null = null
  // A tab gets its editor component when it is first shown (`activate` calls `ensureEditor`): a
  // restored tab, or one of a batch of opened files, that nobody looks at costs no component. The
  // tabs that the restore shows get theirs at the end of the start-up (`mountShown`), if they are
  // still shown then, so that one covered by a file named at start is not drawn for nothing.
  let restoring = false
  let startingUp = true
  let tabCounter = 0
  // Ids the store holds or its meta lists: a new tab never takes one, whatever the counter says.
  const reservedIds = new Set<string>()
  // Until the restore has read which ids the store holds, a new tab could take one of them, and
  // closing it would delete that stored record: tabs asked for meanwhile are made once it is done.
  let restored = false
  const afterRestore: Array<() => void> = []
  let colCounter = 0
  const questions = createQuestions(ctx)

  function isTab(id: unknown): id is string {
    return typeof id === 'string' && id !== 'left' && id !== 'right' && Object.hasOwn(panels, id)
  }
  function panel(id: string): Panel | undefined {
    return isTab(id) ? panels[id] : undefined
  }
  function colOf(id: string): Column | undefined {
    return cols.find((c) => c.order.includes(id))
  }
  function label(p: Panel | undefined): string {
    return labelOf(p?.name)
  }
  function order(): string[] {
    return cols.flatMap((c) => c.order)
  }

  Object.defineProperty(panels, 'left', {
    enumerable: false, configurable: true,
    get: () => {
      const cmp = compared()
      if (cmp) return cmp.cur ? panel(cmp.cur) : undefined
      return current ? panel(current) : undefined
    },
  })
  Object.defineProperty(panels, 'right', {
    enumerable: false, configurable: true,
    get: () => {
      const cmp = compared()
      if (!cmp) return undefined
      const right = cols[cols.indexOf(cmp) + 1]
      return right?.cur ? panel(right.cur) : undefined
    },
  })

  /** The left column of the compared pair, or null (also while the compare feature is missing). */
  function compared(): Column | null {
    const i = optionalFeature('compare')?.comparedColumn()
    return i === null || i === undefined ? null : cols[i] ?? null
  }

  /** The split strip's compare button: compares the two columns beside it, or stops comparing them. */
  function compareStrip(i: number): void {
    report(() => {
      const compare = feature('compare')
      compare.toggle(!(compare.isOn() && compare.comparedColumn() === i), i)
    })
  }

  // ---- the store --------------------------------------------------------------------------

  const { persist, writeMeta, deleteRecord, flush, boundedFlush, storeProblem, restore: restoreStored, keeps } = createPersistence({
    ctx, cols, panel, colOf, label, order,
    meta: () => ({
      v: 2,
      seq: tabCounter,
      active: current,
      focus: focused ? Math.max(0, cols.indexOf(focused)) : 0,
      cols: cols.map((c) => ({ order: [...c.order], cur: c.cur, w: c.w })),
    }),
    reserveIds: (seq, ids) => {
      tabCounter = Math.max(tabCounter, seq)
      for (const id of ids) reservedIds.add(id)
    },
    addColumn: () => addColumn(),
    removeColumn,
    createTab,
    discard: (id) => {
      if (colOf(id) || !isTab(id)) return
      takeDown(panels[id])
    },
    drop: (id) => {
      const p = panel(id)
      if (!p) return
      detachTab(id)
      takeDown(p)
      if (current === id) current = null
    },
    activate,
    focusColumn: (col) => {
      focused = col
    },
    render: () => strip.renderTabs(),
  })

  // ---- columns ------------------------------------------------------------------------------

  function addColumn(index = cols.length): Column {
    const col = strip.buildColumn('c' + ++colCounter)
    cols.splice(Math.max(0, Math.min(cols.length, index)), 0, col)
    return col
  }

  function removeColumn(col: Column, handOnWeight = true): void {
    const i = cols.indexOf(col)
    if (i < 0) return
    const neighbour = cols[i - 1] ?? cols[i + 1] ?? null
    if (neighbour && handOnWeight) neighbour.w += col.w
    cols.splice(i, 1)
    col.el.remove()
    if (focused === col) focused = neighbour
  }

  function hide(p: Panel | undefined): void {
    if (!p) return
    saveScroll(p)
    p.el.classList.remove('tab-shown')
  }

  /** Shows the tab in its column, with its editor (made now if the tab never was shown), unless
   * the start-up is still under way: `mountShown` then makes it. */
  function show(p: Panel): void {
    if (!startingUp) ctx.ensureEditor(p)
    p.el.classList.add('tab-shown')
  }

  function detachTab(id: string): Column | undefined {
    const col = colOf(id)
    if (!col) return undefined
    const at = col.order.indexOf(id)
    col.order.splice(at, 1)
    if (col.cur === id) {
      hide(panel(id))
      col.cur = col.order[at] ?? col.order[col.order.length - 1] ?? null
      const next = col.cur ? panel(col.cur) : undefined
      if (next) show(next)
    }
    if (!col.order.length && cols.length > 1) removeColumn(col)
    return col
  }

  // ---- scroll memory ------------------------------------------------------------------------

  // The elements of each panel that have scrolled: hiding a tab reads their offsets alone, not
  // those of every element of its tree (thousands in an expanded one, each read a layout's worth).
  const scrolled = new WeakMap<Panel, Set<Element>>()

  /** Notes, from the panel's first moment, which of its elements scroll. */
  function watchScroll(p: Panel): void {
    const seen = new Set<Element>()
    scrolled.set(p, seen)
    // Scroll events do not bubble; the capture phase sees them all.
    p.el.addEventListener('scroll', (e) => {
      if (e.target instanceof Element) seen.add(e.target)
    }, { capture: true, passive: true })
  }

  function saveScroll(p: Panel): void {
    const list: Array<[Element, number, number]> = []
    const seen = scrolled.get(p)
    for (const el of seen ?? p.el.querySelectorAll('*')) {
      if (!el.isConnected) {
        seen?.delete(el)
        continue
      }
      if (el.scrollTop || el.scrollLeft) list.push([el, el.scrollTop, el.scrollLeft])
    }
    p.savedScroll = list
  }

  function restoreScroll(p: Panel): void {
    const list = p.savedScroll
    if (!list?.length) return
    requestAnimationFrame(() => {
      for (const [el, top, left] of list) {
        if (el.isConnected) {
          el.scrollTop = top
          el.scrollLeft = left
        }
      }
    })
  }

  // ---- tabs ---------------------------------------------------------------------------------

  /** Whether the tab is changed, counting what its editor has not reported yet: every decision
   * that drops or replaces a document asks this, not `dirty` alone. */
  function changedNow(p: Panel): boolean {
    settleEditor(p)
    return p.dirty
  }

  /** `isPristine`, after the editor has reported what the user typed. */
  function pristineNow(p: Panel): boolean {
    return !changedNow(p) && isPristine(p)
  }

  function nextUntitled(): string {
    return untitledName(order().map((id) => label(panel(id))), (n) => t('tabs.untitled', { n }))
  }

  function newTabId(): string {
    const next = nextTabId(tabCounter, (id) => reservedIds.has(id) || Object.hasOwn(panels, id))
    tabCounter = next.counter
    return next.id
  }

  function createTab(opts: CreateTabOptions = {}): Panel {
    const id = opts.id ?? newTabId()
    const col = opts.col ?? focused ?? cols[0] ?? addColumn()
    if (!focused) focused = col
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
    ctx.createEditorFor(p, text, { defer: restoring || !shown, tooDeep: opts.tooDeep, known: opts.known })
    p.path = opts.path ? opts.path : undefined
    p.dirty = Boolean(opts.dirty)
    if (p.schema) void ctx.applySchema(p, p.schema, { quiet: true })
    const after = opts.after ?? (activateIt ? col.cur : null)
    const at = after ? col.order.indexOf(after) : -1
    if (at >= 0) col.order.splice(at + 1, 0, id)
    else col.order.push(id)
    // The restore lays out the strips once, at its end.
    if (!opts.quiet && !restoring) strip.renderTabs()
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
    const moved = focused !== col
    focused = col
    current = id
    ctx.setActive(id)
    restoreScroll(p)
    if (moved) strip.layoutColumns()
    strip.fitToolbar(p)
    for (const tid of order()) strip.refreshTab(tid)
    strip.revealTab(id)
    updateTitles()
    writeMeta()
    optionalFeature('compare')?.sync()
    if (focus) {
      setTimeout(() => {
        if (panels[id] !== p || current !== id) return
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
    if (focused === col && current === col.cur) return
    activate(col.cur, { focus })
  }

  function step(dir: number): void {
    const col = focused
    if (!col || col.order.length < 2 || !current) return
    const i = col.order.indexOf(current)
    activate(col.order[wrapIndex(i, dir, col.order.length)])
  }

  /** Focuses the new tab's editor a moment later, unless the user has put the focus somewhere
   * in the meantime (a rename field, a dialog, another editor): that focus stays theirs. */
  function focusLater(p: Panel): void {
    const before = document.activeElement
    setTimeout(() => {
      if (current !== p.side || panels[p.side] !== p) return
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
    if (!restored) {
      afterRestore.push(() => void newTab())
      return undefined
    }
    const p = createTab({})
    focusLater(p)
    return p
  }

  function updateTitles(): void {
    const p = current ? panel(current) : undefined
    if (!p) return
    document.title = (p.dirty ? '● ' : '') + label(p) + ' — Velmor'
    ctx.desktop()?.updateTitle()
  }

  function changed(p: Panel | undefined): void {
    if (!p || !colOf(p.side)) return
    strip.refreshTab(p.side)
    if (p.side === current) updateTitles()
  }

  /** Opens files' texts by the rules of `openFile`, as if one after another, as they come: each
   * new tab goes right after the tab the one before it showed, and the last document ends up
   * shown. The strips, the titles and the arrangement are brought up to date once, at `end`. */
  function openBatch(): FileBatch {
    const opened: Panel[] = []
    let shown = current
    let focusIt = false
    return {
      add({ text, name, path, tooDeep }) {
        const open = path ? order().map(panel).find((p) => p && samePath(p.path, path)) : undefined
        const cur = shown ? panel(shown) : undefined
        let p: Panel
        if (open) p = open
        else if (cur && pristineNow(cur)) {
          ctx.setText(cur, text, { name, path, mode: 'tree', tooDeep })
          cur.dirty = false
          persist(cur, text)
          p = cur
        } else {
          const col = (shown ? colOf(shown) : undefined) ?? focused ?? cols[0] ?? addColumn()
          p = createTab({ text, name, path, mode: 'tree', activate: false, col, after: shown ?? col.cur ?? undefined, quiet: true, tooDeep })
        }
        // A document that was open already takes the focus, as activating its tab does.
        focusIt = p === open
        opened.push(p)
        shown = p.side
        return p
      },
      end() {
        if (!opened.length) return opened
        strip.renderTabs()
        activate(shown!, { focus: focusIt })
        return opened
      },
    }
  }

  function openFiles(docs: readonly FileDoc[]): Panel[] {
    const batch = openBatch()
    for (const doc of docs) batch.add(doc)
    return batch.end()
  }

  function openFile(doc: FileDoc): Panel {
    return openFiles([doc])[0]
  }

  function openDoc({ text, name, mode = 'tree' }: { text: string; name?: string; mode?: string }): Panel | undefined {
    if (!restored) {
      afterRestore.push(() => void openDoc({ text, name, mode }))
      return undefined
    }
    const cur = current ? panel(current) : undefined
    if (cur && pristineNow(cur)) {
      ctx.setText(cur, text, { name, mode })
      cur.dirty = true
      persist(cur, text)
      strip.refreshTab(cur.side)
      updateTitles()
      return cur
    }
    return createTab({ text, name, mode, dirty: true })
  }

  function rename(id: string): void {
    if (!panel(id) || !strip.tabEl(id)) return
    activate(id, { focus: false })
    strip.openRename(id)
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
    strip.refreshTab(id)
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
      if (current !== id) activate(id, { focus: false })
      const answer = await questions.askSave(label(p))
      if (answer === 'cancel') return false
      if (answer === 'save' && !(await ctx.quickSave(p))) return false
    }
    if (!colOf(id)) return true
    const wasCurrent = current === id
    const col = detachTab(id)!
    takeDown(p)
    deleteRecord(id)
    if (wasCurrent) {
      current = null
      const next = cols.includes(col) ? col : focused && cols.includes(focused) ? focused : cols[0]
      if (next?.cur) activate(next.cur)
      else {
        focused = cols[0] ?? null
        newTab()
      }
    } else if (!focused || !cols.includes(focused)) {
      focused = (current ? colOf(current) : undefined) ?? cols[0] ?? null
    }
    strip.renderTabs()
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

  async function saveAll(list: Panel[]): Promise<boolean> {
    let n = 0
    for (const p of list) {
      if (!(await ctx.quickSave(p))) return false
      n++
    }
    if (n) toast(t('tabs.saveAllDone', { n }), { type: 'ok' })
    return true
  }

  function dirtyTabs(): Panel[] {
    return order().map(panel).filter((p): p is Panel => Boolean(p?.dirty))
  }

  async function confirmQuit(): Promise<boolean> {
    // The flush also counts typing that the editor has not reported yet, and a field still open,
    // as a change.
    ctx.flushAutosave()
    const dirty = dirtyTabs()
    if (!dirty.length) {
      await boundedFlush()
      return true
    }
    const quoted = (list: Panel[]) => list.map((p) => '«' + label(p) + '»').join(', ')
    const names = quoted(dirty)
    // Changes the store cannot keep (too large, or nothing is kept this run) are named as lost.
    const lost = dirty.filter((p) => !keeps(p))
    const answer = await questions.askQuit(names, { lost: quoted(lost), anyKept: lost.length < dirty.length })
    if (answer === 'cancel') return false
    if (answer === 'save') {
      for (const p of dirty) {
        if (!panel(p.side)) continue
        activate(p.side, { focus: false })
        if (!(await ctx.quickSave(p))) return false
      }
    }
    if (await boundedFlush()) return true
    // Saved, or told that these changes are lost: nothing was promised that did not happen.
    if (answer === 'save' || lost.length === dirty.length) return true
    // The note promised that the changed tabs reopen; the store did not take them (or did not
    // answer in time), so the user decides again, knowing that.
    const still = dirtyTabs().map((p) => '«' + label(p) + '»').join(', ')
    return (await questions.askQuitUnstored(still || names, storeProblem())) === 'close'
  }

  // ---- moving between columns -----------------------------------------------------------

  function moveTab(id: string, target: 'new' | Column, index?: number): boolean {
    const source = colOf(id)
    if (!source) return false
    let dest: Column
    if (target === 'new') {
      if (cols.length >= MAX_COLUMNS) {
        toast(t('split.max'), { type: 'warn' })
        return false
      }
      const last = cols[cols.length - 1]
      if (source === last && source.order.length === 1) return false
      dest = addColumn()
      last.w /= 2
      dest.w = last.w
    } else dest = target
    if (!cols.includes(dest)) return false
    if (dest === source) {
      source.order = reorder(source.order, id, index)
      strip.renderTabs()
      writeMeta()
      return true
    }
    detachTab(id)
    const at = index === undefined ? dest.order.length : Math.max(0, Math.min(dest.order.length, index))
    dest.order.splice(at, 0, id)
    if (dest.cur) hide(panel(dest.cur))
    dest.cur = null
    const p = panel(id)!
    dest.body.append(p.el)
    strip.renderTabs()
    activate(id, { focus: false })
    return true
  }

  function moveToNeighbour(id: string | null = current): boolean | undefined {
    if (!id) return undefined
    const col = colOf(id)
    if (!col) return undefined
    const i = cols.indexOf(col)
    if (cols[i + 1]) return moveTab(id, cols[i + 1])
    if (cols.length < MAX_COLUMNS && col.order.length > 1) return moveTab(id, 'new')
    if (cols[i - 1]) return moveTab(id, cols[i - 1])
    return undefined
  }

  function focusNeighbour(dir: number): void {
    if (!focused) return
    const col = cols[cols.indexOf(focused) + dir]
    if (col) focusColumn(col, true)
  }

  function equalize(): void {
    for (const c of cols) c.w = 1
    strip.layoutColumns()
    writeMeta()
  }

  // ---- copying and transforming ----------------------------------------------------------

  const { copyAcross, transformAcross, transformToNew, copyTo, copyToDialog } = createTransfers({ ctx, cols, panel, colOf, label, order, createTab })

  // ---- leaving the page -----------------------------------------------------------------

  /** Navigates away once the workspace is stored (or the wait ran out). */
  async function leave(href: string): Promise<void> {
    await boundedFlush()
    location.assign(href)
  }

  document.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return
    const a = (e.target as Element | null)?.closest?.('a.brand, .site-footer a') as HTMLAnchorElement | null
    if (!a || !a.href || a.target === '_blank') return
    e.preventDefault()
    void leave(a.href)
  })

  // ---- assembly -----------------------------------------------------------------------------

  const ws: Workspace = {
    ctx, cols,
    focused: () => focused,
    current: () => current,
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

  async function restore(opts: { legacy: LegacyDoc[] }): Promise<number> {
    restoring = true
    try {
      return await restoreStored(opts)
    } finally {
      restoring = false
      restored = true
      for (const make of afterRestore.splice(0)) report(make)
    }
  }

  function mountShown(): void {
    startingUp = false
    for (const col of cols) {
      const p = col.cur ? panel(col.cur) : undefined
      if (p) ctx.ensureEditor(p)
    }
  }

  const api: TabsApi = {
    restore,
    mountShown,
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
    current: () => current,
    order,
    render: () => {
      strip.renderTabs()
      updateTitles()
    },
    panel,
    columns: () => cols.map((c) => ({ id: c.id, order: [...c.order], cur: c.cur, w: c.w, focused: c === focused })),
  }
  return api
}
