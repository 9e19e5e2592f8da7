/** A local storage for Node tests: a map, or one that refuses every read and write. */
export function fakeStorage(initial: Record<string, string> = {}, refuse = false): { storage: Storage; data: Map<string, string> } {
  const data = new Map(Object.entries(initial))
  const storage = {
    get length() { return data.size },
    key: (i: number) => [...data.keys()][i] ?? null,
    getItem: (k: string) => { if (refuse) throw new Error('denied'); return data.get(k) ?? null },
    setItem: (k: string, v: string) => { if (refuse) throw new Error('quota'); data.set(k, v) },
    removeItem: (k: string) => { data.delete(k) },
    clear: () => data.clear(),
  }
  return { storage: storage as Storage, data }
}
