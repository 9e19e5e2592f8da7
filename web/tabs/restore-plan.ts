/** What `restore` rebuilds from the stored workspace, decided before any tab exists. DOM-free. */
import { readRecord, type RestoredRecord } from './record'

export const META_KEY = 'meta'
export const TAB_KEY_PREFIX = 'tab:'
export const MAX_COLUMNS = 3
/** Tab numbers above this are not counted from: the counter must always be able to go up by one
 * exactly, and a damaged `seq` must not take it there. */
export const MAX_TAB_NUMBER = 2 ** 52
/** Ids the workspace cannot register a tab under: the computed entries of `panels`, and the key
 * that would change the registry's prototype. */
const RESERVED_IDS = new Set(['left', 'right', '__proto__'])

export interface PlannedTab {
  /** The id the tab comes back under. */
  id: string
  /** The key its record is stored under: "tab:" + id, or the old key of a tab that comes back
   * under a new id (deleted only once the record is stored again under the new one). */
  key: string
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
  /** Every tab id the store holds or the meta lists: new tabs never take one of them. */
  usedIds: string[]
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
}

/** The number of a tab id ("t12" -> 12); 0 when it is not a whole number the counter may count from. */
export function tabNumber(id: string): number {
  return countable(Number(id.slice(1)))
}

function countable(n: unknown): number {
  return typeof n === 'number' && Number.isSafeInteger(n) && n > 0 && n <= MAX_TAB_NUMBER ? n : 0
}

/** Whether a tab can be registered under this id. */
export function usableTabId(id: string): boolean {
  return id.length > 0 && !RESERVED_IDS.has(id)
}

/** The next tab id after `counter` that `used` does not hold, with the counter it leaves. */
export function nextTabId(counter: number, used: (id: string) => boolean): { id: string; counter: number } {
  let n = Math.min(countable(counter), MAX_TAB_NUMBER)
  let id: string
  do id = 't' + ++n
  while (used(id))
  return { id, counter: n }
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

/** Tab numbers in order, then the ids themselves. */
function byNumber(a: string, b: string): number {
  return tabNumber(a) - tabNumber(b) || (a < b ? -1 : a > b ? 1 : 0)
}

/**
 * Plans the restore from the whole store (key -> value), or from nothing when reading it failed
 * (`keys` then holds whatever keys could still be listed). `open`: ids of tabs the page has
 * already; a stored tab with one of them comes back under a new id.
 */
export function planRestore(stored: ReadonlyMap<string, unknown> | null, keys: readonly string[] = [], open: ReadonlySet<string> = new Set()): RestorePlan {
  const tabKeys = (stored ? [...stored.keys()] : [...keys]).filter((k) => k.startsWith(TAB_KEY_PREFIX))
  const used = new Set([...tabKeys.map((k) => k.slice(TAB_KEY_PREFIX.length)), ...open])
  let seq = 0
  for (const id of used) seq = Math.max(seq, tabNumber(id))
  if (!stored) return { columns: [], seq, active: null, focus: 0, stale: [], readFailed: true, usedIds: [...used] }

  const meta = stored.get(META_KEY)
  const listed = listedColumns(meta)
  const recordOf = (id: string) => readRecord(stored.get(TAB_KEY_PREFIX + id))
  const taken = new Set<string>()
  const columns: PlannedColumn[] = []
  const m = isObject(meta) ? meta : {}
  // Every id a sound meta names, also in columns that do not come back.
  const named = new Set<string>()

  if (listed) {
    seq = Math.max(seq, countable(m.seq))
    if (Array.isArray(m.cols)) for (const c of m.cols) if (isObject(c) && Array.isArray(c.order)) for (const id of c.order) if (typeof id === 'string') named.add(id)
    for (const c of listed.cols) {
      const tabs: PlannedTab[] = []
      for (const id of c.order) {
        if (typeof id !== 'string' || !id) continue
        named.add(id)
        used.add(id)
        seq = Math.max(seq, tabNumber(id))
        if (taken.has(id)) continue
        const record = recordOf(id)
        if (!restorable(record)) continue
        taken.add(id)
        tabs.push({ id, key: TAB_KEY_PREFIX + id, record })
      }
      columns.push({ w: positiveWeight(c.w), tabs, cur: typeof c.cur === 'string' ? c.cur : null })
    }
  }

  // Records that no meta names (a meta write was refused, or the meta is missing or damaged) are
  // someone's documents: they come back after the listed ones, in number order, never dropped.
  const candidates = tabKeys
    .map((k) => k.slice(TAB_KEY_PREFIX.length))
    .filter((id) => id.length > 0 && !named.has(id))
    .sort(byNumber)
    .flatMap((id) => {
      const record = recordOf(id)
      return restorable(record) ? [{ id, key: TAB_KEY_PREFIX + id, record }] : []
    })
  // A record moved to a new key while its old key is still there (the page ended between the two
  // writes) is the same document twice: a meta that lists the new key brings it back from there,
  // otherwise the old record does.
  const listedCopiesOf = new Set(columns.flatMap((c) => c.tabs.map((t) => t.record.movedFrom)).filter((k) => k !== null))
  const originals = candidates.filter((c) => !listedCopiesOf.has(c.key))
  const comingBack = new Set([...taken].map((id) => TAB_KEY_PREFIX + id).concat(originals.map((c) => c.key)))
  const unlisted = originals.filter((c) => !(c.record.movedFrom && c.record.movedFrom !== c.key && comingBack.has(c.record.movedFrom)))
  for (const c of unlisted) taken.add(c.id)
  if (unlisted.length) {
    if (columns.length) columns[columns.length - 1].tabs.push(...unlisted)
    else columns.push({ w: 1, tabs: unlisted, cur: null })
  }

  let active = listed && typeof m.active === 'string' ? m.active : null
  // A tab stored under an id the workspace cannot use comes back under a new one.
  for (const c of columns) {
    for (const tab of c.tabs) {
      if (usableTabId(tab.id) && !open.has(tab.id)) continue
      const next = nextTabId(seq, (id) => used.has(id))
      seq = next.counter
      used.add(next.id)
      if (c.cur === tab.id) c.cur = next.id
      if (active === tab.id) active = next.id
      tab.id = next.id
    }
  }

  const stale = listed ? tabKeys.filter((k) => !taken.has(k.slice(TAB_KEY_PREFIX.length))) : []
  const focus = listed?.v2 && typeof m.focus === 'number' && Number.isInteger(m.focus) && m.focus > 0 ? m.focus : 0
  return { columns, seq, active, focus, stale, readFailed: false, usedIds: [...used] }
}
