/** The tab workspace: documents as tabs in up to three columns, kept in the workspace store and
 * brought back at the next start. */
import './tabs.css'
import type { AppContext, LegacyDoc, TabsApi } from '../shell/context'
import type { Panel } from '../panels/panel'
import { updateStatus } from '../panels/panel'
import { isMode } from '../panels/modes'
import { feature, optionalFeature } from '../shell/features'
import { report } from '../shell/kit/toast'
import { saveUi } from '../shell/settings'
import { buildRecord } from './record'
import { labelOf, suffixName, untitledName, samePath, isPristine } from './names'
import { planRestore, META_KEY, TAB_KEY_PREFIX, MAX_COLUMNS } from './restore-plan'
import { createStore, createWriteQueue, deadline, readOnlyStore, within, StoreTimeout, type WorkspaceStore } from './store'
import { reorder, wrapIndex } from './columns'
import { createStrip } from './strip'
import { createQuestions } from './questions'
import { contentOf, replaceContent } from './transfers'
import type { Column, CreateTabOptions, Workspace } from './types'

export type { Column, CreateTabOptions } from './types'

const MISSING_TOAST_MS = 8000
const TOO_BIG_TOAST_MS = 10000
const NEW_TAB_FOCUS_DELAY_MS = 50
const TRANSFORM_FROM_TEXT_DELAY_MS = 50
const SELECT_FOCUS_DELAY_MS = 50
/** How long quitting or leaving the page waits for the store before going on without it. */
export const FLUSH_WAIT_MS = 5000
/** A store that has not answered the start-up read by then counts as unreadable (and is left alone). */
export const RESTORE_READ_WAIT_MS = 10000

export function initTabs(ctx: AppContext): TabsApi {
  const { panels, t, toast, h } = ctx
  const workspaceEl = document.getElementById('workspace')!
  let store: WorkspaceStore = createStore()

  const cols: Column[] = []
  let focused: Column | null = null
  let current: string | null = null
  let tabCounter = 0
  let colCounter = 0
  // While the stored arrangement is being rebuilt nothing is written: a close or crash in the
  // middle must leave the previous arrangement intact.
  let restoring = false
  const awaitingRecord = new Set<string>()
  let storeWarned = false

  const questions = createQuestions(ctx)

  const queue = createWriteQueue((_key, ok) => {
    if (ok) storeWarned = false
  })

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

  function warnStore(name: string | null): void {
    if (storeWarned) return
    storeWarned = true
    const text = t('st.notSaved')
    toast(name === null ? text : '«' + name + '» — ' + text, { type: 'warn' })
  }

  // ---- the store --------------------------------------------------------------------------

  function queueRecord(p: Panel): void {
    const id = p.side
    const { record, keeps } = buildRecord({ name: p.name, path: p.path ?? null, mode: p.mode, dirty: p.dirty, schema: p.schema, lastText: p.lastText })
    p.keeps = keeps
    void queue.queue(TAB_KEY_PREFIX + id, () => store.set(TAB_KEY_PREFIX + id, record)).then((ok) => {
      if (panels[id] !== p) return
      // The status bar tells what the store really holds, not what was asked of it.
      p.saveOk = ok && keeps
      updateStatus(p, { text: p.lastText ?? '' })
      if (!ok) warnStore(label(p))
    })
  }

  function persist(p: Panel, text: string): boolean {
    if (!colOf(p.side)) return true
    p.lastText = text
    const built = buildRecord({ name: p.name, path: p.path ?? null, mode: p.mode, dirty: p.dirty, schema: p.schema, lastText: text })
    if (built.tooBig && !p.warnedBig) {
      p.warnedBig = true
      toast(t('tabs.tooBig', { name: label(p) }), { type: 'warn', timeout: TOO_BIG_TOAST_MS })
    }
    if (restoring) {
      awaitingRecord.add(p.side)
      return built.keeps
    }
    queueRecord(p)
    return built.keeps && !queue.failed().has(TAB_KEY_PREFIX + p.side)
  }

  function metaNow(): unknown {
    return {
      v: 2,
      seq: tabCounter,
      active: current,
      focus: focused ? Math.max(0, cols.indexOf(focused)) : 0,
      cols: cols.map((c) => ({ order: [...c.order], cur: c.cur, w: c.w })),
    }
  }

  function writeMeta(): void {
    if (restoring) return
    void queue.queue(META_KEY, () => store.set(META_KEY, metaNow())).then((ok) => {
      if (!ok) warnStore(null)
    })
  }

  function deleteRecord(id: string): void {
    void queue.queue(TAB_KEY_PREFIX + id, () => store.del(TAB_KEY_PREFIX + id))
  }

  /** Settles when every write so far is done; answers whether the store now holds them all. */
  async function flush(): Promise<boolean> {
    ctx.flushAutosave()
    writeMeta()
    await queue.tail()
    return queue.failed().size === 0
  }

  /** `flush` that gives up after `FLUSH_WAIT_MS`: answers false when it failed or ran out of time. */
  async function boundedFlush(): Promise<boolean> {
    return (await within(flush(), FLUSH_WAIT_MS)) === true
  }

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

  function detachTab(id: string): Column | undefined {
    const col = colOf(id)
    if (!col) return undefined
    const at = col.order.indexOf(id)
    col.order.splice(at, 1)
    if (col.cur === id) {
      hide(panel(id))
      col.cur = col.order[at] ?? col.order[col.order.length - 1] ?? null
      if (col.cur) panel(col.cur)?.el.classList.add('tab-shown')
    }
    if (!col.order.length && cols.length > 1) removeColumn(col)
    return col
  }

  // ---- scroll memory ------------------------------------------------------------------------

  function saveScroll(p: Panel): void {
    const list: Array<[Element, number, number]> = []
    for (const el of p.el.querySelectorAll('*')) {
      if (el.scrollTop || el.scrollLeft) list.push([el, el.scrollTop, el.scrollLeft])
    }
    p._scroll = list
  }

  function restoreScroll(p: Panel): void {
    const list = p._scroll as Array<[Element, number, number]> | undefined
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

  function nextUntitled(): string {
    return untitledName(order().map((id) => label(panel(id))), (n) => t('tabs.untitled', { n }))
  }

  function createTab(opts: CreateTabOptions = {}): Panel {
    const id = opts.id ?? 't' + ++tabCounter
    const col = opts.col ?? focused ?? cols[0] ?? addColumn()
    if (!focused) focused = col
    const text = opts.text ?? ''
    const name = opts.name ? opts.name : nextUntitled()
    const p = ctx.buildPanel(id)
    ctx.applyTranslations(p.el)
    p.mode = isMode(opts.mode) ? opts.mode : text !== '' ? 'tree' : 'text'
    p.name = name
    p.schema = (opts.schema ?? null) as Panel['schema']
    col.body.append(p.el)
    ctx.createEditorFor(p, text)
    p.path = opts.path ? opts.path : undefined
    p.dirty = Boolean(opts.dirty)
    if (p.schema) void ctx.applySchema(p, p.schema, { quiet: true })
    const activateIt = opts.activate !== false
    const at = activateIt && col.cur ? col.order.indexOf(col.cur) : -1
    if (at >= 0) col.order.splice(at + 1, 0, id)
    else col.order.push(id)
    strip.renderTabs()
    if (activateIt || !col.cur) activate(id, { focus: false })
    persist(p, text)
    writeMeta()
    return p
  }

  function activate(id: string, { focus = true }: { focus?: boolean } = {}): void {
    const p = panel(id)
    const col = colOf(id)
    if (!p || !col) return
    if (col.cur && col.cur !== id) hide(panel(col.cur))
    col.cur = id
    p.el.classList.add('tab-shown')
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

  function newTab(): Panel {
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

  function openFile({ text, name, path }: { text: string; name?: string; path?: string }): Panel {
    if (path) {
      for (const id of order()) {
        const p = panel(id)
        if (p && samePath(p.path, path)) {
          activate(id)
          return p
        }
      }
    }
    const cur = current ? panel(current) : undefined
    if (cur && isPristine(cur)) {
      ctx.setText(cur, text, { name, path, mode: 'tree' })
      cur.dirty = false
      persist(cur, text)
      strip.refreshTab(cur.side)
      updateTitles()
      return cur
    }
    return createTab({ text, name, path, mode: 'tree' })
  }

  function openDoc({ text, name, mode = 'tree' }: { text: string; name?: string; mode?: string }): Panel {
    const cur = current ? panel(current) : undefined
    if (cur && isPristine(cur)) {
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
      text: ctx.getText(p), name: suffixName(label(p), t('tabs.copySuffix')), mode: p.mode, dirty: true,
      schema: p.schema, col,
    })
  }

  async function closeTab(id: string, { force = false }: { force?: boolean } = {}): Promise<boolean> {
    const p = panel(id)
    if (!p) return true
    if (!force && p.dirty) {
      if (current !== id) activate(id, { focus: false })
      const answer = await questions.askSave(label(p))
      if (answer === 'cancel') return false
      if (answer === 'save' && !(await ctx.quickSave(p))) return false
    }
    if (!colOf(id)) return true
    const wasCurrent = current === id
    const col = detachTab(id)!
    try {
      p.editor?.destroy()
    } catch {
      // A half-built editor may fail to tear down; the tab goes regardless.
    }
    p.el.remove()
    delete panels[id]
    ctx.forgetPanel(id)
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
    // The flush also counts typing that the editor has not reported yet as a change.
    ctx.flushAutosave()
    const dirty = dirtyTabs()
    if (!dirty.length) {
      await boundedFlush()
      return true
    }
    const names = dirty.map((p) => '«' + label(p) + '»').join(', ')
    const answer = await questions.askQuit(names)
    if (answer === 'cancel') return false
    if (answer === 'save') {
      for (const p of dirty) {
        if (!panel(p.side)) continue
        activate(p.side, { focus: false })
        if (!(await ctx.quickSave(p))) return false
      }
    }
    if (await boundedFlush()) return true
    if (answer === 'save') return true
    // The note promised that the changed tabs reopen; the store did not take them (or did not
    // answer in time), so the user decides again, knowing that.
    const still = dirtyTabs().map((p) => '«' + label(p) + '»').join(', ')
    return (await questions.askQuitUnstored(still || names)) === 'close'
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

  function pairAt(i: number, dir: number): [Column, Column] | null {
    const a = cols[i]
    const b = cols[i + 1]
    if (!a || !b) return null
    return dir > 0 ? [a, b] : [b, a]
  }

  function copyDirect(target: Panel, source: Panel): boolean {
    const content = contentOf(source)
    if (!content) return false
    replaceContent(ctx, target, content, source.parser)
    return true
  }

  function copyAcross(i: number, dir: number, { newTab: intoNew = false }: { newTab?: boolean } = {}): Panel | null {
    const pair = pairAt(i, dir)
    if (!pair) return null
    const [from, to] = pair
    const source = from.cur ? panel(from.cur) : undefined
    if (!source) return null
    if (intoNew) {
      const copy = createTab({
        text: ctx.getText(source), name: suffixName(label(source), t('tabs.copySuffix')), mode: source.mode,
        dirty: true, schema: source.schema, col: to,
      })
      toast(t('tabs.copied', { name: label(copy) }), { type: 'ok' })
      return copy
    }
    const target = to.cur ? panel(to.cur) : undefined
    if (!target || !copyDirect(target, source)) return null
    toast(t('split.copied', { name: label(target) }), { type: 'ok' })
    return target
  }

  function transformAcross(i: number, dir: number): Promise<void> | undefined {
    const pair = pairAt(i, dir)
    if (!pair || !pair[0].cur || !pair[1].cur) return undefined
    return ctx.transformPanel(pair[0].cur, pair[1].cur)
  }

  async function transformToNew(p: Panel | undefined = ctx.activePanel()): Promise<void> {
    if (!p?.editor) return
    try {
      ctx.getJSON(p)
    } catch {
      toast(t('toast.transformText'), { type: 'warn' })
      return
    }
    if (p.mode === 'text') {
      ctx.setMode(p, 'tree')
      await new Promise((r) => setTimeout(r, TRANSFORM_FROM_TEXT_DELAY_MS))
    }
    const source = p
    source.editor!.transform({
      onTransform: ({ transformedJson }: { transformedJson: unknown }) => {
        const col = colOf(source.side)
        const text = transformedJson === undefined ? '' : source.parser.stringify(transformedJson, null, ctx.indentStr()) ?? ''
        createTab({ text, name: suffixName(label(source), t('tabs.transformSuffix')), mode: 'tree', dirty: true, col })
      },
    } as never)
  }

  function tabSelect(ids: string[], { withNew = false, selected }: { withNew?: boolean; selected?: string } = {}): HTMLSelectElement {
    const sel = h('select', { class: 'input', id: 'tab-target' })
    if (withNew) sel.append(h('option', { value: 'new' }, t('tabs.newTarget')))
    for (const id of ids) {
      const p = panel(id)
      if (!p) continue
      sel.append(h('option', { value: id }, label(p) + (p.path ? ' — ' + p.path : '')))
    }
    if (selected !== undefined) sel.value = selected
    return sel
  }

  function copyTo(source: Panel, target: string): Panel | null {
    if (target === 'new') {
      const copy = createTab({
        text: ctx.getText(source), name: suffixName(label(source), t('tabs.copySuffix')), mode: source.mode,
        dirty: true, col: colOf(source.side),
      })
      toast(t('tabs.copied', { name: label(copy) }), { type: 'ok' })
      return copy
    }
    const dest = panel(target)
    if (!dest || dest === source || !copyDirect(dest, source)) return null
    toast(t('tabs.copied', { name: label(dest) }), { type: 'ok' })
    return dest
  }

  function copyToDialog(p: Panel | undefined = ctx.activePanel()): void {
    if (!p) return
    const source = p
    const sel = tabSelect(order().filter((id) => id !== source.side), { withNew: true, selected: 'new' })
    ctx.openModal({
      title: t('tabs.copyToTitle'),
      body: h('form', { class: 'form', onsubmit: (e: Event) => e.preventDefault() }, h('label', null, t('tabs.target'), sel)),
      buttons: [{ text: t('dlg.copy'), primary: true, onClick: () => void copyTo(source, sel.value) }],
    })
    setTimeout(() => sel.focus(), SELECT_FOCUS_DELAY_MS)
  }

  // ---- restore ------------------------------------------------------------------------------

  async function restore({ legacy = [] }: { legacy?: LegacyDoc[] } = {}): Promise<number> {
    restoring = true
    let count = 0
    const fromStore = new Set<string>()
    const deletions: string[] = []
    try {
      let stored: Map<string, unknown> | null = null
      let keys: string[] = []
      try {
        stored = await deadline(store.getAll(), RESTORE_READ_WAIT_MS, 'the workspace store')
      } catch (err) {
        console.warn('session restore', err)
        // Not even the keys (or no answer at all): the counter starts from 0, and nothing is
        // written this run, so whatever the store holds is still there next time.
        if (!(err instanceof StoreTimeout)) {
          try {
            keys = await deadline(store.keys(), RESTORE_READ_WAIT_MS, 'the workspace store')
          } catch {
            keys = []
          }
        }
      }
      const plan = planRestore(stored, keys)
      if (plan.readFailed) store = readOnlyStore(store)
      tabCounter = Math.max(tabCounter, plan.seq)

      for (const planned of plan.columns) {
        const col = addColumn()
        col.w = planned.w
        focused = col
        for (const { id, record } of planned.tabs) {
          let text = record.text
          if (text === undefined) {
            try {
              text = await ctx.readPath(record.path!)
            } catch {
              toast(t('tabs.missing', { name: record.path! }), { type: 'warn', timeout: MISSING_TOAST_MS })
              deletions.push(id)
              continue
            }
          }
          createTab({
            id, text, name: record.name, path: record.path, mode: record.mode, schema: record.schema,
            dirty: record.dirty, activate: false, col,
          })
          fromStore.add(id)
          // Its record is what was just read; it is written again only if it changes.
          awaitingRecord.delete(id)
          count++
        }
        if (col.order.length) {
          if (planned.cur && col.order.includes(planned.cur)) activate(planned.cur, { focus: false })
        } else removeColumn(col, false)
      }
      if (!cols.length) addColumn()
      focused = cols[Math.min(plan.focus, cols.length - 1)]
      if (!count && legacy.length) {
        for (const doc of legacy) {
          createTab({ ...doc, activate: false, col: cols[0] })
          count++
        }
      }
      if (!order().length) createTab({ text: '', activate: false, col: cols[0] })
      const start = plan.active && colOf(plan.active) ? plan.active : focused.cur ?? focused.order[0] ?? order()[0]
      if (start) activate(start, { focus: false })
      strip.renderTabs()

      // The arrangement is complete: records first, then the meta once, and only then the
      // records it no longer lists go.
      restoring = false
      for (const id of order()) {
        const p = panel(id)
        if (p && (!fromStore.has(id) || awaitingRecord.has(id))) queueRecord(p)
      }
      awaitingRecord.clear()
      writeMeta()
      for (const id of deletions) deleteRecord(id)
      for (const key of plan.stale) void queue.queue(key, () => store.del(key))
      return count
    } finally {
      restoring = false
    }
  }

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
    panel, colOf, label, activate, focusColumn, newTab,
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
    restore,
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
