/* Times diffJson next to its peers on the same generated documents, in the same run: jsondiffpatch
 * without and with an objectHash (an item's id, else its JSON text) and microdiff. Ratios are
 * diffJson's time over the peer's: below 1× means diffJson is faster.
 *
 * Each measurement runs in a worker of its own on freshly generated documents (the two sides are
 * always separate values, never shared), so a peer that runs out of memory or time is reported
 * as such instead of ending the run. Retained memory is the worker's heap after a collection with
 * the result still held, less the heap with only the two documents; for diffJson it includes the
 * canonical keys it remembers on the documents.
 *
 * Run through scripts/bench-web.sh. BENCH_CASES (default every case) narrows the run;
 * BENCH_TIME_LIMIT_S (default 60) and BENCH_HEAP_LIMIT_MB (default 4096) bound each measurement. */
import { isMainThread, parentPort, Worker, workerData } from 'node:worker_threads'
import { getHeapStatistics } from 'node:v8'
import { create as createDiffPatcher } from 'jsondiffpatch'
import microdiff from 'microdiff'
import { diffJson } from '../web/compare/diff'

type Pair = [left: unknown, right: unknown]

const RECORDS = 100_000
const DISJOINT_ITEMS = 40_000
const SCATTERED_EDIT_EVERY = 100
// A fast measurement is repeated on new documents and the best time kept.
const REPEAT_BELOW_MS = 1000
const REPEATS = 3

const WORDS = ['alpha', 'beta', 'gamma', 'delta', 'ключ', 'значение', 'x', 'quote"d', 'emoji 😀']

function record(i: number, salt = ''): Record<string, unknown> {
  return {
    id: i, name: WORDS[i % WORDS.length] + i + salt, email: `user${i}@example.org`, active: i % 3 === 0,
    score: (i * 7919) % 100_000 / 100, tags: [WORDS[i % 4], WORDS[(i + 1) % 7]],
    address: { city: WORDS[i % 5], zip: String(10000 + (i % 90000)) }, note: null,
  }
}

const records = (n: number, from = 0, salt = '') => Array.from({ length: n }, (_, i) => record(from + i, salt))

/** A tree of objects, `depth` levels of `width` keys; `reversed` writes every object's keys backwards. */
function deepObject(depth: number, width: number, reversed: boolean, at = 'r'): unknown {
  if (depth === 0) return { leaf: at, n: at.length, list: [at, 1, true] }
  const obj: Record<string, unknown> = {}
  const names = Array.from({ length: width }, (_, i) => `k${i}`)
  if (reversed) names.reverse()
  for (const name of names) obj[name] = deepObject(depth - 1, width, reversed, at + name)
  return obj
}

const cases: Record<string, () => Pair> = {
  'identical 100k': () => [records(RECORDS), records(RECORDS)],
  'insert at 0 of 100k': () => [records(RECORDS), [record(-1), ...records(RECORDS)]],
  '1% scattered edits': () => {
    const right = records(RECORDS)
    for (let i = 0; i < RECORDS; i += SCATTERED_EDIT_EVERY) (right[i] as { score: number }).score = -i
    return [records(RECORDS), right]
  },
  'disjoint 40k': () => [records(DISJOINT_ITEMS), records(DISJOINT_ITEMS, RECORDS, '*')],
  'deep reordered keys': () => [deepObject(8, 4, false), deepObject(8, 4, true)],
}

const objectHash = (obj: object): string => {
  const id = (obj as { id?: unknown }).id
  return id !== undefined ? String(id) : JSON.stringify(obj)
}

const differs: Record<string, (a: unknown, b: unknown) => unknown> = {
  diffJson: (a, b) => diffJson(a, b),
  'jsondiffpatch': (a, b) => createDiffPatcher().diff(a, b),
  'jsondiffpatch+hash': (a, b) => createDiffPatcher({ objectHash }).diff(a, b),
  microdiff: (a, b) => microdiff(a as Record<string, unknown>, b as Record<string, unknown>),
}

interface Measured { ms: number; retainedMb: number }
type Outcome = Measured | { failed: string }

const gc = () => (globalThis as { gc?: () => void }).gc?.()
const heapMb = () => getHeapStatistics().used_heap_size / 1048576

// What a measurement holds on to while its retained heap is taken.
const held: unknown[] = []

function measureOnce(caseName: string, differ: string): Measured {
  const pair = cases[caseName]()
  held.push(pair)
  gc()
  const before = heapMb()
  const start = performance.now()
  held.push(differs[differ](pair[0], pair[1]))
  const ms = performance.now() - start
  gc()
  return { ms, retainedMb: heapMb() - before }
}

function runInWorker(caseName: string, differ: string, timeLimitMs: number, heapLimitMb: number): Promise<Outcome> {
  return new Promise((resolve) => {
    const worker = new Worker(new URL(import.meta.url), {
      workerData: { caseName, differ }, resourceLimits: { maxOldGenerationSizeMb: heapLimitMb },
    })
    const timer = setTimeout(() => {
      resolve({ failed: `> ${timeLimitMs / 1000} s` })
      void worker.terminate()
    }, timeLimitMs)
    worker.once('message', (m: Measured) => { clearTimeout(timer); resolve(m) })
    worker.once('error', (err: Error & { code?: string }) => {
      clearTimeout(timer)
      resolve({ failed: err.code === 'ERR_WORKER_OUT_OF_MEMORY' ? 'out of memory' : err.message })
    })
  })
}

async function measure(caseName: string, differ: string, timeLimitMs: number, heapLimitMb: number): Promise<Outcome> {
  const first = await runInWorker(caseName, differ, timeLimitMs, heapLimitMb)
  if ('failed' in first || first.ms >= REPEAT_BELOW_MS) return first
  let best = first.ms
  for (let i = 1; i < REPEATS; i++) {
    const again = await runInWorker(caseName, differ, timeLimitMs, heapLimitMb)
    if (!('failed' in again)) best = Math.min(best, again.ms)
  }
  return { ms: best, retainedMb: first.retainedMb }
}

const cell = (text: string, width: number) => text.padStart(width)

async function main(): Promise<void> {
  const only = process.env.BENCH_CASES?.split(',').map((s) => s.trim())
  const timeLimitMs = Number(process.env.BENCH_TIME_LIMIT_S ?? 60) * 1000
  const heapLimitMb = Number(process.env.BENCH_HEAP_LIMIT_MB ?? 4096)
  console.log('diffJson benchmark; ratio = diffJson time / peer time, below 1× is faster; MB = retained heap')
  console.log('jsondiffpatch+hash: objectHash = the item\'s id, else its JSON text')
  console.log(['case'.padEnd(22), 'differ'.padEnd(19), cell('ms', 9), cell('MB', 8), cell('ratio', 8)].join(' '))
  for (const caseName of Object.keys(cases)) {
    if (only && !only.includes(caseName)) continue
    let own: Outcome | undefined
    for (const differ of Object.keys(differs)) {
      const out = await measure(caseName, differ, timeLimitMs, heapLimitMb)
      if (differ === 'diffJson') own = out
      const ratio = own && !('failed' in own) && !('failed' in out) && differ !== 'diffJson'
        ? (own.ms / out.ms).toFixed(3) + '×'
        : differ !== 'diffJson' && 'failed' in out ? 'peer failed' : ''
      console.log([
        caseName.padEnd(22), differ.padEnd(19),
        cell('failed' in out ? out.failed : out.ms.toFixed(1), 9),
        cell('failed' in out ? '-' : out.retainedMb.toFixed(1), 8), cell(ratio, 8),
      ].join(' '))
    }
  }
}

if (isMainThread) await main()
else {
  const { caseName, differ } = workerData as { caseName: string; differ: string }
  parentPort?.postMessage(measureOnce(caseName, differ))
}
