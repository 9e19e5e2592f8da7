/** The page's local storage under the prefix "velmor.", read defensively: storage that throws or
 * refuses never escapes to the caller. */

export const STORAGE_PREFIX = 'velmor.'

function store(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

export const LS = {
  /** The stored JSON value, or `dflt` when absent, not JSON or unreadable. */
  get<T>(key: string, dflt: T): T {
    const text = LS.raw(key)
    if (text === undefined) return dflt
    try {
      return JSON.parse(text) as T
    } catch {
      return dflt
    }
  },
  /** Stores the value as JSON; false when the storage refuses or the value has no JSON form. */
  set(key: string, value: unknown): boolean {
    let text: string | undefined
    try {
      text = JSON.stringify(value)
    } catch {
      return false
    }
    return text === undefined ? false : LS.setRaw(key, text)
  },
  /** The stored text unchanged, or undefined. */
  raw(key: string): string | undefined {
    try {
      const v = store()?.getItem(STORAGE_PREFIX + key)
      return v == null ? undefined : v
    } catch {
      return undefined
    }
  },
  /** Stores the text unchanged; false when refused. */
  setRaw(key: string, text: string): boolean {
    try {
      const s = store()
      if (!s) return false
      s.setItem(STORAGE_PREFIX + key, text)
      return true
    } catch {
      return false
    }
  },
  /** Removes the key; failures are ignored. */
  remove(key: string): void {
    try {
      store()?.removeItem(STORAGE_PREFIX + key)
    } catch {
      /* storage unavailable: nothing to remove */
    }
  },
}
