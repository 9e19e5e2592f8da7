/** Keeping the workspace in the store: a record per tab and the arrangement (meta), written
 * through one queue, flushed before leaving, and read back at start to rebuild the tabs. */
import type { LegacyDoc } from '../shell/context'
import type { Panel } from '../panels/panel'
import { updateStatus } from '../panels/panel'
import { buildRecord } from './record'
import { planRestore, META_KEY, TAB_KEY_PREFIX } from './restore-plan'
import { createStore, createWriteQueue, deadline, readOnlyStore, within, StoreTimeout, type WorkspaceStore } from './store'
import type { Column, CreateTabOptions, TabsView } from './types'

const MISSING_TOAST_MS = 8000
const TOO_BIG_TOAST_MS = 10000
/** How long quitting or leaving the page waits for the store before going on without it. */
export const FLUSH_WAIT_MS = 5000
/** A store that has not answered the start-up read by then counts as unreadable (and is left alone). */
export const RESTORE_READ_WAIT_MS = 10000

/** What keeping the workspace needs of the tabs: reading them, and rebuilding them at start. */
export interface PersistenceHost extends TabsView {
  /** The arrangement as the store keeps it. */
  meta(): unknown
  /** Tab ids below `seq` were given out in an earlier run. */
  raiseSeq(seq: number): void
  addColumn(): Column
  removeColumn(col: Column, handOnWeight: boolean): void
  createTab(opts: CreateTabOptions): Panel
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
  /** Rebuilds the stored tabs (or the legacy documents when none are stored); answers how many. */
  restore(opts?: { legacy?: LegacyDoc[] }): Promise<number>
}

export function createPersistence(host: PersistenceHost): Persistence {
  const { ctx, cols } = host
  const { t, toast, panels } = ctx
  let store: WorkspaceStore = createStore()
  // While the stored arrangement is being rebuilt nothing is written: a close or crash in the
  // middle must leave the previous arrangement intact.
  let restoring = false
  const awaitingRecord = new Set<string>()
  let storeWarned = false

  const queue = createWriteQueue((_key, ok) => {
    if (ok) storeWarned = false
  })

  function warnStore(name: string | null): void {
    if (storeWarned) return
    storeWarned = true
    const text = t('st.notSaved')
    toast(name === null ? text : '«' + name + '» — ' + text, { type: 'warn' })
  }

  function recordOf(p: Panel, lastText: string | undefined) {
    return buildRecord({ name: p.name, path: p.path ?? null, mode: p.mode, dirty: p.dirty, schema: p.schema, lastText })
  }

  function queueRecord(p: Panel): void {
    const id = p.side
    const { record, keeps } = recordOf(p, p.lastText)
    p.keeps = keeps
    void queue.queue(TAB_KEY_PREFIX + id, () => store.set(TAB_KEY_PREFIX + id, record)).then((ok) => {
      if (panels[id] !== p) return
      // The status bar tells what the store really holds, not what was asked of it.
      p.saveOk = ok && keeps
      updateStatus(p, { text: p.lastText ?? '' })
      if (!ok) warnStore(host.label(p))
    })
  }

  function persist(p: Panel, text: string): boolean {
    if (!host.colOf(p.side)) return true
    p.lastText = text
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
    return built.keeps && !queue.failed().has(TAB_KEY_PREFIX + p.side)
  }

  function writeMeta(): void {
    if (restoring) return
    void queue.queue(META_KEY, () => store.set(META_KEY, host.meta())).then((ok) => {
      if (!ok) warnStore(null)
    })
  }

  function deleteRecord(id: string): void {
    void queue.queue(TAB_KEY_PREFIX + id, () => store.del(TAB_KEY_PREFIX + id))
  }

  async function flush(): Promise<boolean> {
    ctx.flushAutosave()
    writeMeta()
    await queue.tail()
    return queue.failed().size === 0
  }

  async function boundedFlush(): Promise<boolean> {
    return (await within(flush(), FLUSH_WAIT_MS)) === true
  }

  /** Everything the store holds, or null with the keys it could still list. */
  async function readStored(): Promise<{ stored: Map<string, unknown> | null; keys: string[] }> {
    try {
      return { stored: await deadline(store.getAll(), RESTORE_READ_WAIT_MS, 'the workspace store'), keys: [] }
    } catch (err) {
      console.warn('session restore', err)
      // Not even the keys (or no answer at all): the counter starts from 0, and nothing is
      // written this run, so whatever the store holds is still there next time.
      if (err instanceof StoreTimeout) return { stored: null, keys: [] }
      try {
        return { stored: null, keys: await deadline(store.keys(), RESTORE_READ_WAIT_MS, 'the workspace store') }
      } catch {
        return { stored: null, keys: [] }
      }
    }
  }

  async function restore({ legacy = [] }: { legacy?: LegacyDoc[] } = {}): Promise<number> {
    restoring = true
    let count = 0
    const fromStore = new Set<string>()
    const deletions: string[] = []
    try {
      const { stored, keys } = await readStored()
      const plan = planRestore(stored, keys)
      if (plan.readFailed) store = readOnlyStore(store)
      host.raiseSeq(plan.seq)

      for (const planned of plan.columns) {
        const col = host.addColumn()
        col.w = planned.w
        host.focusColumn(col)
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
          host.createTab({
            id, text, name: record.name, path: record.path, mode: record.mode, schema: record.schema,
            dirty: record.dirty, activate: false, col,
          })
          fromStore.add(id)
          // Its record is what was just read; it is written again only if it changes.
          awaitingRecord.delete(id)
          count++
        }
        if (col.order.length) {
          if (planned.cur && col.order.includes(planned.cur)) host.activate(planned.cur, { focus: false })
        } else host.removeColumn(col, false)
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

      // The arrangement is complete: records first, then the meta once, and only then the
      // records it no longer lists go.
      restoring = false
      for (const id of host.order()) {
        const p = host.panel(id)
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

  return { persist, writeMeta, deleteRecord, flush, boundedFlush, restore }
}
