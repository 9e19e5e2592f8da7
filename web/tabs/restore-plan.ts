/** What `restore` rebuilds from the stored workspace, decided before any tab exists. DOM-free. */
import { readRecord, type RestoredRecord } from './record'

export const META_KEY = 'meta'
export const TAB_KEY_PREFIX = 'tab:'
export const MAX_COLUMNS = 3

export interface PlannedTab {
  id: string
  record: RestoredRecord
}

export interface PlannedColumn {
  w: number
  tabs: PlannedTab[]
  cur: string | null
}

export interface RestorePlan {
  columns: PlannedColumn[]
  /** The tab counter: above the meta's seq and every stored or listed tab number. */
  seq: number
  active: string | null
  /** The stored focus index (version 2 only), before columns without tabs are dropped. */
  focus: number
  /** Records to delete once the finished arrangement is stored: those a sound meta does not
   * bring back. Empty whenever the meta was missing, damaged or unreadable. */
  stale: string[]
  /** The store could not be read: nothing may be written over what it holds. */
  readFailed: boolean
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
}

/** The number of a tab id ("t12" -> 12); 0 when it is not a number. */
export function tabNumber(id: string): number {
  const n = Number(id.slice(1))
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0
}

function positiveWeight(w: unknown): number {
  return typeof w === 'number' && Number.isFinite(w) && w > 0 ? w : 1
}

interface ListedColumn { order: unknown[]; cur: unknown; w: unknown }

function listedColumns(meta: unknown): { cols: ListedColumn[]; v2: boolean } | null {
  if (!isObject(meta)) return null
  if (meta.v === 2 && Array.isArray(meta.cols)) {
    const cols = meta.cols.slice(0, MAX_COLUMNS).map((c) => (isObject(c)
      ? { order: Array.isArray(c.order) ? c.order : [], cur: c.cur, w: c.w }
      : { order: [], cur: null, w: 1 }))
    return { cols, v2: true }
  }
  if (Array.isArray(meta.order) && meta.order.length) return { cols: [{ order: meta.order, cur: meta.active, w: 1 }], v2: false }
  return null
}

/** A tab that can come back: it has text, or a file to read it from. */
function restorable(r: RestoredRecord | null): r is RestoredRecord {
  return r !== null && (r.text !== undefined || r.path !== null)
}

/**
 * Plans the restore from the whole store (key -> value), or from nothing when reading it failed
 * (`keys` then holds whatever keys could still be listed).
 */
export function planRestore(stored: ReadonlyMap<string, unknown> | null, keys: readonly string[] = []): RestorePlan {
  const tabKeys = stored ? [...stored.keys()].filter((k) => k.startsWith(TAB_KEY_PREFIX)) : keys.filter((k) => k.startsWith(TAB_KEY_PREFIX))
  let seq = 0
  for (const k of tabKeys) seq = Math.max(seq, tabNumber(k.slice(TAB_KEY_PREFIX.length)))
  if (!stored) return { columns: [], seq, active: null, focus: 0, stale: [], readFailed: true }

  const meta = stored.get(META_KEY)
  const listed = listedColumns(meta)
  const recordOf = (id: string) => readRecord(stored.get(TAB_KEY_PREFIX + id))
  const taken = new Set<string>()
  const columns: PlannedColumn[] = []

  if (listed) {
    const m = meta as Record<string, unknown>
    if (typeof m.seq === 'number' && Number.isFinite(m.seq)) seq = Math.max(seq, Math.floor(m.seq))
    for (const c of listed.cols) {
      const tabs: PlannedTab[] = []
      for (const id of c.order) {
        if (typeof id !== 'string' || !id) continue
        seq = Math.max(seq, tabNumber(id))
        if (taken.has(id)) continue
        const record = recordOf(id)
        if (!restorable(record)) continue
        taken.add(id)
        tabs.push({ id, record })
      }
      columns.push({ w: positiveWeight(c.w), tabs, cur: typeof c.cur === 'string' ? c.cur : null })
    }
    const stale = tabKeys.filter((k) => !taken.has(k.slice(TAB_KEY_PREFIX.length)))
    const focus = listed.v2 && typeof m.focus === 'number' && Number.isInteger(m.focus) && m.focus > 0 ? m.focus : 0
    return { columns, seq, active: typeof m.active === 'string' ? m.active : null, focus, stale, readFailed: false }
  }

  // No usable meta, yet records are stored (an earlier meta write failed or was damaged): they
  // are someone's documents, so they come back in one column rather than being dropped.
  const orphans = tabKeys
    .map((k) => k.slice(TAB_KEY_PREFIX.length))
    .filter((id) => id.length > 0)
    .sort((a, b) => tabNumber(a) - tabNumber(b) || (a < b ? -1 : a > b ? 1 : 0))
    .flatMap((id) => {
      const record = recordOf(id)
      return restorable(record) ? [{ id, record }] : []
    })
  if (orphans.length) columns.push({ w: 1, tabs: orphans, cur: null })
  return { columns, seq, active: null, focus: 0, stale: [], readFailed: false }
}
