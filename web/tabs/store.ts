/** `WorkspaceStore` over the page's IndexedDB, and the single write queue in front of it. */

export const DB_NAME = 'velmor-desktop'
export const DB_VERSION = 1
export const STORE_NAME = 'kv'

export interface WorkspaceStore {
  get(key: string): Promise<unknown>
  /** Every stored key with its value, read in one transaction. */
  getAll(): Promise<Map<string, unknown>>
  /** Only the stored keys: what can still be learnt when the values cannot be read. */
  keys(): Promise<string[]>
  set(key: string, value: unknown): Promise<void>
  del(key: string): Promise<void>
}

function requestPromise<T>(req: IDBRequest<T>): Promise<T> {
  const answer = new Promise<T>((resolve, reject) => {
    req.onsuccess = () => resolve(req.result)
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'))
  })
  // A request of a transaction that another failure aborted is answered through that failure:
  // its own rejection is not a second, unheard error.
  answer.catch(() => {})
  return answer
}

/** The page has no usable IndexedDB (missing, or refused to this page). */
export class StoreUnavailable extends Error {}

/** Opens the database on the first operation, once; a failed opening fails every later one. */
export function createStore(factory: () => IDBFactory | undefined = () => globalThis.indexedDB): WorkspaceStore {
  let opening: Promise<IDBDatabase> | null = null

  function open(): Promise<IDBDatabase> {
    if (!opening) {
      opening = new Promise<IDBDatabase>((resolve, reject) => {
        const idb = factory()
        if (!idb) throw new StoreUnavailable('IndexedDB is not available')
        let req: IDBOpenDBRequest
        try {
          req = idb.open(DB_NAME, DB_VERSION)
        } catch (err) {
          throw new StoreUnavailable('IndexedDB refused to open: ' + String(err), { cause: err })
        }
        req.onupgradeneeded = () => {
          if (!req.result.objectStoreNames.contains(STORE_NAME)) req.result.createObjectStore(STORE_NAME)
        }
        req.onsuccess = () => resolve(req.result)
        req.onerror = () => reject(req.error ?? new Error('IndexedDB could not be opened'))
        req.onblocked = () => reject(new Error('IndexedDB opening is blocked by another page'))
      })
      opening.catch(() => {})
    }
    return opening
  }

  async function run<T>(mode: IDBTransactionMode, work: (s: IDBObjectStore) => Promise<T> | T): Promise<T> {
    const db = await open()
    return new Promise<T>((resolve, reject) => {
      const tx = db.transaction(STORE_NAME, mode)
      let result: T
      tx.oncomplete = () => resolve(result)
      tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'))
      tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'))
      Promise.resolve(work(tx.objectStore(STORE_NAME))).then((r) => {
        result = r
      }, (err) => {
        try {
          tx.abort()
        } catch {
          // Already finished: its own handlers have answered.
        }
        reject(err)
      })
    })
  }

  return {
    get: (key) => run('readonly', (s) => requestPromise(s.get(key))),
    getAll: () => run('readonly', async (s) => {
      const [keys, values] = await Promise.all([requestPromise(s.getAllKeys()), requestPromise(s.getAll())])
      const all = new Map<string, unknown>()
      keys.forEach((k, i) => {
        if (typeof k === 'string') all.set(k, values[i])
      })
      return all
    }),
    keys: () => run('readonly', async (s) => (await requestPromise(s.getAllKeys())).filter((k): k is string => typeof k === 'string')),
    set: (key, value) => run('readwrite', (s) => {
      s.put(value, key)
    }),
    del: (key) => run('readwrite', (s) => {
      s.delete(key)
    }),
  }
}

export interface WriteQueue {
  /** Runs `work` after every write issued before; answers whether it succeeded. Never fails. */
  queue(key: string, work: () => Promise<unknown>): Promise<boolean>
  /** Settles when every write issued so far has been carried out or has failed. */
  tail(): Promise<void>
  /** Keys whose latest write failed. */
  failed(): ReadonlySet<string>
}

export function createWriteQueue(
  onSettled: (key: string, ok: boolean, err?: unknown) => void = () => {},
  warn: (...args: unknown[]) => void = (...args) => console.warn(...args),
): WriteQueue {
  let chain: Promise<unknown> = Promise.resolve()
  const failedKeys = new Set<string>()
  return {
    queue(key, work) {
      const next = chain.then(async () => {
        try {
          await work()
        } catch (err) {
          warn('session', err)
          failedKeys.add(key)
          onSettled(key, false, err)
          return false
        }
        failedKeys.delete(key)
        onSettled(key, true)
        return true
      })
      chain = next
      return next
    },
    tail: () => chain.then(() => undefined),
    failed: () => failedKeys,
  }
}

/** Waits for `promise` at most `ms`; answers undefined when the time ran out. */
export function within<T>(promise: Promise<T>, ms: number): Promise<T | undefined> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(undefined), ms)
    promise.then((v) => {
      clearTimeout(timer)
      resolve(v)
    }, () => {
      clearTimeout(timer)
      resolve(undefined)
    })
  })
}

export class StoreTimeout extends Error {}

/** `promise`, or a `StoreTimeout` once `ms` have passed without an answer. */
export function deadline<T>(promise: Promise<T>, ms: number, what: string): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new StoreTimeout(what + ' did not answer within ' + ms + ' ms')), ms)
    promise.then((v) => {
      clearTimeout(timer)
      resolve(v)
    }, (err) => {
      clearTimeout(timer)
      reject(err)
    })
  })
}

/** The Web Lock that the page keeping the workspace holds for as long as it lives. */
export const WORKSPACE_LOCK = 'velmor-workspace'

/**
 * Takes the workspace for this page: answers true once this page holds `WORKSPACE_LOCK` (kept
 * until the page ends), false when another page of this browser holds it and still does after
 * `waitMs` (a page that is being reloaded or left lets go of it in a moment). A free lock is
 * taken however long the browser takes to grant it. Without Web Locks, or when they do not answer
 * within `guardMs`, there is nobody to tell apart and the page takes the workspace.
 * With `later`, a page answered false stays in line for the lock and `later` runs once it holds
 * it (the other page has gone); without, it gives up.
 */
export function claimWorkspace(waitMs: number, guardMs: number, locks: LockManager | undefined = globalThis.navigator?.locks, later?: () => void): Promise<boolean> {
  if (!locks) return Promise.resolve(true)
  return new Promise((resolve) => {
    const hold = () => new Promise<never>(() => {})
    const guard = setTimeout(() => resolve(true), guardMs)
    const answer = (owner: boolean) => {
      clearTimeout(guard)
      resolve(owner)
    }
    locks.request(WORKSPACE_LOCK, { ifAvailable: true }, (lock) => {
      if (lock) {
        answer(true)
        return hold()
      }
      clearTimeout(guard)
      const giveUp = new AbortController()
      let refused = false
      const timer = setTimeout(() => {
        if (!later) {
          giveUp.abort()
          return
        }
        refused = true
        answer(false)
      }, waitMs)
      locks.request(WORKSPACE_LOCK, { signal: giveUp.signal }, () => {
        clearTimeout(timer)
        if (refused) later?.()
        else answer(true)
        return hold()
      }).catch((err: unknown) => {
        clearTimeout(timer)
        // Given up waiting: another page keeps it. Any other refusal leaves nobody to share with.
        if (!refused) answer(!(err instanceof DOMException && err.name === 'AbortError'))
      })
      return undefined
    }).catch(() => answer(true))
  })
}

/** True when a failed write was refused because the page's storage is full. */
export function isQuotaError(err: unknown): boolean {
  const name = (err as { name?: unknown } | null)?.name
  return name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED'
}
