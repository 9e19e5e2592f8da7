/** Keeping the workspace in the store: a record per tab and the arrangement (meta), written
 * through one queue, flushed before leaving, and read back at start to rebuild the tabs. */
import type { LegacyDoc } from '../base/context'
import type { Panel } from '../panels/panel'
import { updateStatus } from '../panels/panel'
import { pacer } from '../kit/util'
import { buildRecord, isLongText, storedForm, withTextRead } from './record'
import { planRestore, META_KEY, MAX_COLUMNS, TAB_KEY_PREFIX, type PlannedColumn } from './restore-plan'
import { claimWorkspace, createStore, createWriteQueue, deadline, isQuotaError, within, StoreTimeout, StoreUnavailable, type WorkspaceStore } from './store'
import type { Column, CreateTabOptions, TabsView } from './types'

const MISSING_TOAST_MS = 8000
const TOO_BIG_TOAST_MS = 10000
/** How long quitting or leaving the page waits for the store before going on without it. */
export const FLUSH_WAIT_MS = 5000
/** A store that has not answered the start-up read by then counts as unreadable (and is left alone). */
export const RESTORE_READ_WAIT_MS = 10000
/** How long a starting page waits for another page of this browser to let go of the workspace. */
export const CLAIM_WAIT_MS = 3000
/** Web Locks that have not answered by then are taken as absent. */
const CLAIM_GUARD_MS = 10000
/** A large record waits for the next frame to be painted, but never longer than this. */
const PAINT_WAIT_MAX_MS = 250
/** A long text's copy into the store gives the page a turn at least this often. */
const PIECE_SLICE_MS = 16

/** Why nothing of this run reaches the store (a dictionary key), when it does not. */
export type UnkeptReason = 'store.otherPage' | 'store.noDb' | 'store.timeout' | 'store.unreadable'

function readFailure(err: unknown): UnkeptReason {
  if (err instanceof StoreTimeout) return 'store.timeout'
  if (err instanceof StoreUnavailable) return 'store.noDb'
  return 'store.unreadable'
}

/** Settles once the page has painted the frame after this moment (at once while the page is
 * hidden, since nothing paints then): a large record's copy never holds back the document that
 * was just drawn. */
function afterPaint(): Promise<void> {
  if (document.visibilityState === 'hidden') return Promise.resolve()
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer)
      resolve()
    }
    const timer = setTimeout(done, PAINT_WAIT_MAX_MS)
    requestAnimationFrame(() => setTimeout(done, 0))
  })
}

/** The pause between the pieces of a long text's copy: a turn for the page every
 * `PIECE_SLICE_MS`, none while the page is hidden (its timers are slowed then, and a flush on
 * hiding must finish). */
function pieceByPiece(): () => Promise<void> {
  const pace = pacer(PIECE_SLICE_MS)
  return () => (document.visibilityState === 'hidden' ? Promise.resolve() : pace())
}

/** What keeping the workspace needs of the tabs: reading them, and rebuilding them at start. */
export interface PersistenceHost extends TabsView {
  /** The arrangement as the store keeps it. */
  meta(): unknown
  /** Tab ids up to `seq`, and `ids`, were given out in an earlier run or another page. */
  reserveIds(seq: number, ids: readonly string[]): void
  addColumn(): Column
  removeColumn(col: Column, handOnWeight: boolean): void
  createTab(opts: CreateTabOptions): Panel
  /** Takes away what a tab that failed to be built left behind. */
  discard(id: string): void
  /** Takes a tab out of the workspace, leaving its record alone. */
  drop(id: string): void
  activate(id: string, opts: { focus: boolean }): void
  focusColumn(col: Column): void
  render(): void
}

export interface Persistence {
  /** Keeps `text` as the tab's content; answers whether the store will hold it. */
  persist(p: Panel, text: string): boolean
  writeMeta(): void
  deleteRecord(id: string): void
  /** Settles when every write so far is done; answers whether the store now holds them all. */
  flush(): Promise<boolean>
  /** `flush` that gives up after `FLUSH_WAIT_MS`: answers false when it failed or ran out of time. */
  boundedFlush(): Promise<boolean>
  /** The dictionary key saying why the store does not hold everything: the latest failed write's
   * reason, or no answer in time when nothing failed. */
  storeProblem(): string
  /** Rebuilds the stored tabs (or the legacy documents when none are stored); answers how many. */
  restore(opts?: { legacy?: LegacyDoc[] }): Promise<number>
  /** Whether the tab's current text comes back at the next start. */
  keeps(p: Panel): boolean
}

export function createPersistence(host: PersistenceHost): Persistence {
  const { ctx, cols } = host
  const { t, toast, panels } = ctx
  const store: WorkspaceStore = createStore()
  // While the stored arrangement is being rebuilt nothing is written: a close or crash in the
  // middle must leave the previous arrangement intact.
  let restoring = false
  const awaitingRecord = new Set<string>()
  let storeWarned = false
  // Set when this run cannot keep anything: the store was not read (so nothing may be written
  // over what it holds), or another page of this browser keeps the workspace.
  let unkept: UnkeptReason | null = null
  // Tabs given content in this run while nothing of it was kept.
  const madeHere = new Set<string>()

  // Why each key's latest write failed, as the dictionary key that says so.
  const failures = new Map<string, string>()
  const queue = createWriteQueue((key, ok, err) => {
    if (ok) {
      storeWarned = false
      failures.delete(key)
    } else {
      // Newest last, so that the latest failure is the one that speaks for the store.
      failures.delete(key)
      failures.set(key, isQuotaError(err) ? 'st.notSaved' : 'st.storeRefused')
    }
  })

  function storeProblem(): string {
    return [...failures.values()].at(-1) ?? 'st.storeSilent'
  }

  function warnStore(name: string | null, key: string): void {
    if (storeWarned || unkept) return
    storeWarned = true
    const text = t(failures.get(key) ?? 'st.storeRefused')
    toast(name === null ? text : '«' + name + '» — ' + text, { type: 'warn' })
  }

  function recordOf(p: Panel, lastText: string | undefined) {
    return buildRecord({ name: p.name, path: p.path ?? null, mode: p.mode, dirty: p.dirty, schema: p.schema, lastText })
  }

  function markUnkept(p: Panel): void {
    p.saveOk = false
    p.notKeptWhy = unkept
    updateStatus(p, { text: p.lastText ?? '' })
  }

  /** Queues the tab's record; answers whether the store took it. `movedFrom`: the key the tab
   * was stored under before it came back under this id. */
  function queueRecord(p: Panel, movedFrom?: string): Promise<boolean> {
    const id = p.side
    if (unkept) {
      markUnkept(p)
      return Promise.resolve(false)
    }
    const built = recordOf(p, p.lastText)
    const { keeps } = built
    const record = movedFrom === undefined ? built.record : { ...built.record, movedFrom }
    p.keeps = keeps
    const key = TAB_KEY_PREFIX + id
    // A long text is copied into the database only after the frame that shows it, and as a
    // Blob; the queue still carries the writes out one after another in issue order.
    const write = isLongText(record.text)
      ? async () => {
        await afterPaint()
        await store.set(key, await storedForm(record, pieceByPiece()))
      }
      : () => store.set(key, record)
    const written = queue.queue(key, write)
    void written.then((ok) => {
      if (panels[id] !== p) return
      // The status bar tells what the store really holds, not what was asked of it.
      p.saveOk = ok && keeps
      p.saveFailure = ok ? undefined : failures.get(TAB_KEY_PREFIX + id)
      updateStatus(p, { text: p.lastText ?? '' })
      if (!ok) warnStore(host.label(p), TAB_KEY_PREFIX + id)
    })
    return written
  }

  function persist(p: Panel, text: string): boolean {
    if (!host.colOf(p.side)) return true
    p.lastText = text
    if (unkept && !restoring) madeHere.add(p.side)
    const built = recordOf(p, text)
    if (built.tooBig && !p.warnedBig) {
      p.warnedBig = true
      toast(t('tabs.tooBig', { name: host.label(p) }), { type: 'warn', timeout: TOO_BIG_TOAST_MS })
    }
    if (restoring) {
      awaitingRecord.add(p.side)
      return built.keeps
    }
    queueRecord(p)
    return built.keeps && !unkept && !queue.failed().has(TAB_KEY_PREFIX + p.side)
  }

  function keeps(p: Panel): boolean {
    return !unkept && recordOf(p, p.lastText).keeps
  }

  function writeMeta(): void {
    if (restoring || unkept) return
    void queue.queue(META_KEY, () => store.set(META_KEY, host.meta())).then((ok) => {
      if (!ok) warnStore(null, META_KEY)
    })
  }

  function deleteKey(key: string): void {
    if (unkept) return
    void queue.queue(key, () => store.del(key))
  }

  function deleteRecord(id: string): void {
    madeHere.delete(id)
    deleteKey(TAB_KEY_PREFIX + id)
  }

  async function flush(): Promise<boolean> {
    ctx.flushAutosave()
    writeMeta()
    await queue.tail()
    return !unkept && queue.failed().size === 0
  }

  async function boundedFlush(): Promise<boolean> {
    return (await within(flush(), FLUSH_WAIT_MS)) === true
  }

  // Whether a stored text read from its bytes nests too deep for the tree, by its key: the restore
  // hands it on, so that the text is not scanned again.
  const readDepths = new Map<string, boolean>()

  /** Everything the store holds (texts kept as Blobs read back), or null with the keys it could
   * still list and why it could not be read. */
  async function readStored(): Promise<{ stored: Map<string, unknown> | null; keys: string[]; why?: UnkeptReason }> {
    let stored: Map<string, unknown>
    try {
      stored = await deadline(store.getAll(), RESTORE_READ_WAIT_MS, 'the workspace store')
    } catch (err) {
      console.warn('session restore', err)
      const why = readFailure(err)
      // Not even the keys (or no answer at all): the counter starts from 0, and nothing is
      // written this run, so whatever the store holds is still there next time.
      if (err instanceof StoreTimeout) return { stored: null, keys: [], why }
      try {
        return { stored: null, keys: await deadline(store.keys(), RESTORE_READ_WAIT_MS, 'the workspace store'), why }
      } catch {
        return { stored: null, keys: [], why }
      }
    }
    for (const [key, value] of stored) {
      if (!key.startsWith(TAB_KEY_PREFIX)) continue
      try {
        stored.set(key, await withTextRead(value, (tooDeep) => readDepths.set(key, tooDeep)))
      } catch (err) {
        // Its text cannot be read now: the record stays as it is, for a later start.
        console.warn('session restore', key, err)
        return { stored: null, keys: [...stored.keys()], why: 'store.unreadable' }
      }
    }
    return { stored, keys: [] }
  }

  /** What a rebuild from the store has done, for the writes that follow it. */
  interface Rebuilt {
    /** Tabs whose record is the one just read. */
    fromStore: Set<string>
    /** Records of files that could not be read. */
    deletions: string[]
    /** Old keys of tabs that came back under a new id, by that id: each goes only once the record
     * is stored under the new key. */
    moved: Map<string, string>
  }

  /** Creates the planned tabs in `col`, in order, reading files one after another; answers how
   * many came back. */
  async function bringBack(planned: PlannedColumn, col: Column, done: Rebuilt): Promise<number> {
    let count = 0
    for (const { id, key, record } of planned.tabs) {
      let text = record.text
      if (text === undefined) {
        try {
          text = await ctx.readPath(record.path!)
        } catch {
          toast(t('tabs.missing', { name: record.path! }), { type: 'warn', timeout: MISSING_TOAST_MS })
          done.deletions.push(key)
          continue
        }
      }
      try {
        host.createTab({
          id, text, name: record.name, path: record.path, mode: record.mode, schema: record.schema,
          dirty: record.dirty, activate: false, col, tooDeep: record.text === undefined ? undefined : readDepths.get(key),
        })
      } catch (err) {
        // This one tab cannot be built: its record stays for a later start, the others go on.
        console.warn('session restore', key, err)
        host.discard(id)
        continue
      }
      if (key === TAB_KEY_PREFIX + id) {
        done.fromStore.add(id)
        // Its record is what was just read; it is written again only if it changes.
        awaitingRecord.delete(id)
      } else done.moved.set(id, key)
      count++
    }
    if (col.order.length && planned.cur && col.order.includes(planned.cur)) host.activate(planned.cur, { focus: false })
    return count
  }

  /** Stores the rebuilt arrangement: records first, then the meta once, and only then the
   * records it no longer lists go (never the key of a tab that is open). */
  function storeRebuilt(done: Rebuilt, stale: readonly string[]): void {
    restoring = false
    const open = (key: string) => host.colOf(key.slice(TAB_KEY_PREFIX.length)) !== undefined
    for (const id of host.order()) {
      const p = host.panel(id)
      if (!p || !(unkept || !done.fromStore.has(id) || awaitingRecord.has(id))) continue
      const old = done.moved.get(id)
      const written = queueRecord(p, old)
      // A refused write leaves the document under its old key, for the next start.
      if (old !== undefined) void written.then((ok) => ok && !open(old) && deleteKey(old))
    }
    awaitingRecord.clear()
    writeMeta()
    for (const key of [...done.deletions, ...stale]) if (!open(key)) deleteKey(key)
  }

  const rebuilt = (): Rebuilt => ({ fromStore: new Set(), deletions: [], moved: new Map() })
  // The toast that says this run keeps nothing, while it says so.
  let unkeptToast: HTMLElement | null = null
  let lockFreed = false

  async function restore({ legacy = [] }: { legacy?: LegacyDoc[] } = {}): Promise<number> {
    restoring = true
    let count = 0
    const done = rebuilt()
    try {
      const owner = await claimWorkspace(CLAIM_WAIT_MS, CLAIM_GUARD_MS, undefined, () => {
        lockFreed = true
        if (!restoring) void takeOver()
      })
      const { stored, keys, why } = await readStored()
      const plan = planRestore(stored, keys)
      unkept = !owner ? 'store.otherPage' : why ?? null
      host.reserveIds(plan.seq, plan.usedIds)

      for (const planned of plan.columns) {
        const col = host.addColumn()
        col.w = planned.w
        host.focusColumn(col)
        count += await bringBack(planned, col, done)
        if (!col.order.length) host.removeColumn(col, false)
      }
      if (!cols.length) host.addColumn()
      const focused = cols[Math.min(plan.focus, cols.length - 1)]
      host.focusColumn(focused)
      if (!count && legacy.length) {
        for (const doc of legacy) {
          host.createTab({ ...doc, activate: false, col: cols[0] })
          count++
        }
      }
      if (!host.order().length) host.createTab({ text: '', activate: false, col: cols[0] })
      const start = plan.active && host.colOf(plan.active) ? plan.active : focused.cur ?? focused.order[0] ?? host.order()[0]
      if (start) host.activate(start, { focus: false })
      host.render()

      storeRebuilt(done, plan.stale)
      // Said before anything is typed, and kept until it is closed.
      if (unkept) unkeptToast = toast(t('store.runNotKept', { reason: t(unkept) }), { type: 'warn', timeout: 0 })
      return count
    } finally {
      restoring = false
      readDepths.clear()
      if (lockFreed && unkept === 'store.otherPage') void takeOver()
    }
  }

  /** Whether the tab holds something of this run that the store does not: typed, opened or made
   * here while nothing was kept. */
  function holdsTyping(p: Panel | undefined): boolean {
    return Boolean(p && madeHere.has(p.side) && (p.dirty || (p.lastText ?? '').trim() !== ''))
  }

  /** The other page has let go of the workspace: this page keeps it from now on. What that page
   * stored is read again, and what was typed here stays beside it: its tabs keep their ids, and a
   * stored tab with one of those ids comes back under a new one. */
  async function takeOver(): Promise<void> {
    if (restoring || unkept !== 'store.otherPage') return
    restoring = true
    const done = rebuilt()
    try {
      ctx.flushAutosave()
      const { stored, keys, why } = await readStored()
      if (!stored) {
        // Still nothing is kept, now for this reason.
        unkept = why ?? 'store.unreadable'
        for (const id of host.order()) {
          const p = host.panel(id)
          if (p) markUnkept(p)
        }
        return
      }
      const kept = host.order().filter((id) => holdsTyping(host.panel(id)))
      // The rest are copies of what the store now holds (or tabs the other page closed).
      for (const id of host.order()) if (!kept.includes(id)) host.drop(id)
      const plan = planRestore(stored, keys, new Set(kept))
      host.reserveIds(plan.seq, plan.usedIds)
      for (const [i, planned] of plan.columns.entries()) {
        const fresh = !cols[i] && cols.length < MAX_COLUMNS
        const col = fresh ? host.addColumn() : cols[Math.min(i, cols.length - 1)]
        if (fresh) col.w = planned.w
        host.focusColumn(col)
        await bringBack(planned, col, done)
        if (!col.order.length && cols.length > 1) host.removeColumn(col, false)
      }
      if (!cols.length) host.addColumn()
      if (!host.order().length) host.createTab({ text: '', activate: false, col: cols[0] })
      const start = plan.active && host.colOf(plan.active) ? plan.active : cols[0].cur ?? host.order()[0]
      host.focusColumn(host.colOf(start) ?? cols[0])
      host.activate(start, { focus: false })
      host.render()
      unkept = null
      madeHere.clear()
      unkeptToast?.remove()
      unkeptToast = null
      for (const id of host.order()) {
        const p = host.panel(id)
        if (!p) continue
        p.notKeptWhy = null
        if (done.fromStore.has(id) && !awaitingRecord.has(id)) {
          p.saveOk = true
          updateStatus(p, { text: p.lastText ?? '' })
        }
      }
      storeRebuilt(done, plan.stale)
    } finally {
      restoring = false
      readDepths.clear()
    }
  }

  // Until this page keeps the workspace, leaving it drops what was typed here: the page asks first.
  window.addEventListener('beforeunload', (e) => {
    if (!unkept) return
    ctx.flushAutosave()
    if (!host.order().some((id) => holdsTyping(host.panel(id)))) return
    e.preventDefault()
    e.returnValue = ''
  })

  return { persist, writeMeta, deleteRecord, flush, boundedFlush, storeProblem, restore, keeps }
}
