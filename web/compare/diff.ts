/**
 * The difference of two JSON values by value, not by text: object keys in any order, numbers by
 * the value they write, arrays aligned by a longest common subsequence of their items. DOM-free.
 */
import diffSequencesModule from 'diff-sequences'
import { LosslessNumber } from 'lossless-json'

export type DiffType = 'added' | 'removed' | 'changed'

/** Object keys as they are, array indexes as decimal text; the root is []. */
export type DiffPath = readonly string[]

export interface DiffEntry {
  type: DiffType
  /** For "added": the left container the item would go into. */
  left: DiffPath
  /** For "removed": the right container the item is missing from. */
  right: DiffPath
}

export interface DiffResult {
  /** Marked paths of the left document by `pathKey`. */
  left: Map<string, DiffType>
  right: Map<string, DiffType>
  /** Every difference once, in walk order. */
  entries: DiffEntry[]
}

/** The lookup key of a path; indexes given as numbers or as text find the same key. */
export function pathKey(path: ReadonlyArray<string | number>): string {
  return JSON.stringify(path.map(String))
}

// A JSON number's text, split into the integer digits, the fraction and the exponent.
const NUMBER_TEXT = /^(-?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/

/**
 * The exact decimal value of a number text, written the way ECMAScript writes numbers. A text
 * with no more digits than its double needs gives that double's own text ("1.0", "1e0" → "1";
 * "1e21" → "1e+21"); one with more keeps all of them. So two texts give the same result exactly
 * when they write the same value, beyond the range of a double too.
 */
export function decimalText(text: string): string {
  const t = text.trim()
  const m = NUMBER_TEXT.exec(t)
  if (!m || (m[2] === '' && !m[3])) return t
  let digits = m[2] + (m[3] ?? '')
  // Where the decimal point falls within `digits`.
  let point = m[2].length + (m[4] ? Number(m[4]) : 0)
  let lead = 0
  while (lead < digits.length && digits.charCodeAt(lead) === 48) lead++
  let end = digits.length
  while (end > lead && digits.charCodeAt(end - 1) === 48) end--
  if (lead === end) return '0'
  digits = digits.slice(lead, end)
  point -= lead
  const sign = m[1]
  const k = digits.length
  if (k <= point && point <= 21) return sign + digits + '0'.repeat(point - k)
  if (0 < point && point <= 21) return sign + digits.slice(0, point) + '.' + digits.slice(point)
  if (-6 < point && point <= 0) return sign + '0.' + '0'.repeat(-point) + digits
  const e = point - 1
  const mantissa = k === 1 ? digits : digits[0] + '.' + digits.slice(1)
  return sign + mantissa + 'e' + (e < 0 ? '-' : '+') + Math.abs(e)
}

// The package is CommonJS with its function on `default`; bundlers differ in unwrapping it.
const diffSequences = ((diffSequencesModule as unknown as { default?: typeof diffSequencesModule }).default
  ?? diffSequencesModule)

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v) && !(v instanceof LosslessNumber)
}

function isNumberLike(v: unknown): v is number | bigint | LosslessNumber {
  return typeof v === 'number' || typeof v === 'bigint' || v instanceof LosslessNumber
}

/** The text a number is compared by: its exact decimal value. */
function numberText(v: number | bigint | LosslessNumber): string {
  if (typeof v === 'number') return String(v)
  return decimalText(typeof v === 'bigint' ? v.toString() : v.value)
}

/** A container: an array or a plain object (a lossless number is a scalar). */
export function isContainer(v: unknown): v is object {
  return typeof v === 'object' && v !== null && !(v instanceof LosslessNumber)
}

/** Items and members are scalars or containers of one of the two kinds. */
function sameKind(a: object, b: object): boolean {
  return Array.isArray(a) === Array.isArray(b)
}

function sameScalar(a: unknown, b: unknown): boolean {
  if (a === b) return true
  if (typeof a === 'number' && typeof b === 'number') return a !== a && b !== b
  if (isNumberLike(a)) {
    if (!isNumberLike(b)) return false
    if (a instanceof LosslessNumber && b instanceof LosslessNumber && a.value === b.value) return true
    return numberText(a) === numberText(b)
  }
  return false
}

/** A pair of containers being compared, with the pair it lies in. */
interface OpenPair { x: object; y: object; up: OpenPair | null }

/**
 * Whether two values are equal by value: objects with the same keys in any order and equal
 * values under them, arrays of equal items in the same order, numbers of the same value in any
 * notation or kind (a double, a lossless number, a big integer), and otherwise scalars of the
 * same type and text. Containers are compared with a stack of their own, at any depth.
 */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true
  if (!isContainer(a) || !isContainer(b)) return sameScalar(a, b)
  const xs: unknown[] = [a]
  const ys: unknown[] = [b]
  const ups: (OpenPair | null)[] = [null]
  // A difference makes every pair it lies in differ: they are remembered, so the walk that goes
  // down to the difference next asks about each of them once.
  const differ = (at: OpenPair | null): false => {
    for (let p = at; p; p = p.up) provenDifferent.set(p.x, p.y)
    return false
  }
  while (xs.length) {
    const x = xs.pop()
    const y = ys.pop()
    const up = ups.pop()!
    if (x === y) continue
    if (!isContainer(x) || !isContainer(y)) {
      if (!sameScalar(x, y)) return differ(up)
      continue
    }
    if (provenEqual.get(x) === y) continue
    if (provenDifferent.get(x) === y || !sameKind(x, y)) return differ(up)
    const here: OpenPair = { x, y, up }
    if (Array.isArray(x)) {
      const items = y as unknown[]
      if (x.length !== items.length) return differ(here)
      for (let i = 0; i < x.length; i++) {
        xs.push(x[i])
        ys.push(items[i])
        ups.push(here)
      }
      continue
    }
    const left = x as Record<string, unknown>
    const right = y as Record<string, unknown>
    const names = Object.keys(left)
    if (names.length !== Object.keys(right).length) return differ(here)
    for (const name of names) {
      if (!Object.hasOwn(right, name)) return differ(here)
      xs.push(left[name])
      ys.push(right[name])
      ups.push(here)
    }
  }
  provenEqual.set(a, b)
  return true
}

// What was found of pairs of containers, by the left one: the documents' values are not changed
// once parsed (an edit in the editor replaces the containers on its path), so after an edit the
// containers off the edited path are the same values as before, and what was found still holds.
/** The other document's container last found equal to it. */
const provenEqual = new WeakMap<object, object>()
/** The other document's container last found to differ from it. */
const provenDifferent = new WeakMap<object, object>()

const FNV_OFFSET = 0x811c9dc5
const FNV_PRIME = 0x01000193

function hashText(s: string): number {
  let h = FNV_OFFSET
  for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), FNV_PRIME)
  return h
}

// The finishing step of MurmurHash3: spreads every input bit over the whole word.
function mix(h: number): number {
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b)
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35)
  return h ^ (h >>> 16)
}

const numberBits = new Float64Array(1)
const numberWords = new Int32Array(numberBits.buffer)

function hashNumber(d: number): number {
  const i = d | 0
  if (i === d) return mix(i ^ 0x5bd1e995)
  numberBits[0] = d
  return mix(Math.imul(numberWords[0], 0x9e3779b1) ^ numberWords[1])
}

function scalarHash(v: unknown): number {
  if (v === null) return 0x3c6ef372
  switch (typeof v) {
    case 'number': return hashNumber(v)
    case 'bigint': return hashNumber(Number(v))
    case 'string': return hashText(v) ^ 0x1b873593
    case 'object': return hashNumber(Number((v as LosslessNumber).value))
    default: return hashText(typeof v + ':' + String(v))
  }
}

/** Each container's hash, taken once: the documents' values are not changed after they were
 * parsed (an edit in the editor replaces the containers on its path), so a compare after a small
 * edit hashes only the containers along the edited path again. */
const containerHashes = new WeakMap<object, number>()

interface HashFrame { v: object; names: string[] | null; i: number; h: number }

function hashFrame(v: object): HashFrame {
  return Array.isArray(v) ? { v, names: null, i: 0, h: 0x27d4eb2f } : { v, names: Object.keys(v), i: 0, h: 0x165667b1 }
}

/** Folds one item's or member's hash into its container's. */
function fold(f: HashFrame, h: number): void {
  if (f.names) f.h = (f.h + mix(Math.imul(hashText(f.names[f.i]), 0x9e3779b1) ^ h)) | 0
  else f.h = Math.imul(f.h ^ h, FNV_PRIME)
  f.i++
}

/**
 * A hash that is equal for values that `sameValue` finds equal. A number hashes as the double it
 * reads as (equal values read as the same double); an object's entries are summed, so their order
 * does not count. Containers are hashed after their items, with a stack of their own.
 */
function valueHash(root: unknown): number {
  if (!isContainer(root)) return scalarHash(root)
  const known = containerHashes.get(root)
  if (known !== undefined) return known
  const frames = [hashFrame(root)]
  for (;;) {
    const f = frames[frames.length - 1]
    const count = f.names ? f.names.length : (f.v as unknown[]).length
    if (f.i < count) {
      const item = f.names ? (f.v as Record<string, unknown>)[f.names[f.i]] : (f.v as unknown[])[f.i]
      if (!isContainer(item)) fold(f, scalarHash(item))
      else {
        const h = containerHashes.get(item)
        if (h === undefined) frames.push(hashFrame(item))
        else fold(f, h)
      }
      continue
    }
    frames.pop()
    const h = mix(f.h ^ count)
    containerHashes.set(f.v, h)
    if (!frames.length) return h
    fold(frames[frames.length - 1], h)
  }
}

/** A path as the walk builds it: each step links to its parent, so going a level deeper costs
 * one step, and a path is written out only for an entry. */
interface PathStep { parent: PathStep | null; key: string }

function pathOf(step: PathStep | null): string[] {
  const out: string[] = []
  for (let s = step; s; s = s.parent) out.push(s.key)
  return out.reverse()
}

const below = (step: PathStep | null, key: string): PathStep => ({ parent: step, key })

/** Compares two JSON values; either may be of any kind, the roots included. */
export function diffJson(left: unknown, right: unknown): DiffResult {
  const res: DiffResult = { left: new Map(), right: new Map(), entries: [] }
  // Each open pair of containers is a generator that yields the pairs inside it to compare
  // next: the walk is depth first, as a recursion would be, with its stack in an array.
  const stack: Generator<Pair, void, void>[] = []
  const start = visit(left, right, null, null, res)
  if (start) stack.push(start)
  while (stack.length) {
    const next = stack[stack.length - 1].next()
    if (next.done) {
      stack.pop()
      continue
    }
    const [a, b, p, q] = next.value
    const inner = visit(a, b, p, q, res)
    if (inner) stack.push(inner)
  }
  return res
}

type Pair = [a: unknown, b: unknown, p: PathStep | null, q: PathStep | null]

function record(res: DiffResult, type: DiffType, p: PathStep | null, q: PathStep | null): void {
  const left = pathOf(p)
  const right = pathOf(q)
  res.entries.push({ type, left, right })
  // The walk's paths hold text only, so they need no conversion.
  if (type !== 'added') res.left.set(JSON.stringify(left), type)
  if (type !== 'removed') res.right.set(JSON.stringify(right), type)
}

/** Compares two values: records what differs at once, or answers the walk of two containers. */
function visit(a: unknown, b: unknown, p: PathStep | null, q: PathStep | null, res: DiffResult): Generator<Pair, void, void> | null {
  if (a === b) return null
  if (Array.isArray(a) && Array.isArray(b)) return walkArrays(a, b, p, q, res)
  if (isPlainObject(a) && isPlainObject(b)) return walkObjects(a, b, p, q, res)
  if (!sameValue(a, b)) record(res, 'changed', p, q)
  return null
}

function* walkObjects(a: Record<string, unknown>, b: Record<string, unknown>, p: PathStep | null, q: PathStep | null,
  res: DiffResult): Generator<Pair, void, void> {
  for (const key of Object.keys(a)) {
    if (!Object.hasOwn(b, key)) record(res, 'removed', below(p, key), q)
    else if (!sameValue(a[key], b[key])) yield [a[key], b[key], below(p, key), below(q, key)]
  }
  for (const key of Object.keys(b)) if (!Object.hasOwn(a, key)) record(res, 'added', p, below(q, key))
}

function* walkArrays(a: unknown[], b: unknown[], p: PathStep | null, q: PathStep | null, res: DiffResult): Generator<Pair, void, void> {
  let ia = 0
  let ib = 0
  for (const [startA, startB, count] of commonRuns(a, b)) {
    yield* gap(a, b, ia, startA, ib, startB, p, q, res)
    ia = startA + count
    ib = startB + count
  }
  yield* gap(a, b, ia, a.length, ib, b.length, p, q, res)
}

/** The unmatched items a[fromA, toA) and b[fromB, toB): paired in order, then the rest. */
function* gap(a: unknown[], b: unknown[], fromA: number, toA: number, fromB: number, toB: number,
  p: PathStep | null, q: PathStep | null, res: DiffResult): Generator<Pair, void, void> {
  const paired = Math.min(toA - fromA, toB - fromB)
  for (let k = 0; k < paired; k++) {
    const x = a[fromA + k]
    const y = b[fromB + k]
    const pi = below(p, String(fromA + k))
    const qi = below(q, String(fromB + k))
    const bothContainers = Array.isArray(x) ? Array.isArray(y) : isPlainObject(x) && isPlainObject(y)
    if (bothContainers) yield [x, y, pi, qi]
    else record(res, 'changed', pi, qi)
  }
  for (let i = fromA + paired; i < toA; i++) record(res, 'removed', below(p, String(i)), q)
  for (let j = fromB + paired; j < toB; j++) record(res, 'added', p, below(q, String(j)))
}

/** One run of common items: its start in A, its start in B and its length. */
export type CommonRun = [startA: number, startB: number, count: number]

/**
 * The runs of a longest common subsequence of two arrays (items equal by `sameValue`), in
 * increasing order. The common start and end are matched first. The middle is aligned on the
 * items themselves while that takes a few comparisons per item (few differences). Otherwise every
 * item gets an integer id, equal for equal items, and an item that has no equal on the other side
 * is left out before aligning: it can be in no common subsequence, so the alignment of the rest is
 * still a longest one of the whole, and two arrays with nothing in common cost no alignment at all.
 */
export function commonRuns(a: readonly unknown[], b: readonly unknown[]): CommonRun[] {
  const runs: CommonRun[] = []
  let head = 0
  const min = Math.min(a.length, b.length)
  while (head < min && sameValue(a[head], b[head])) head++
  let tail = 0
  while (tail < min - head && sameValue(a[a.length - 1 - tail], b[b.length - 1 - tail])) tail++
  if (head) runs.push([0, 0, head])
  const endA = a.length - tail
  const endB = b.length - tail
  if (head < endA && head < endB) alignMiddle(a, b, head, endA, endB, runs)
  if (tail) runs.push([endA, endB, tail])
  return runs
}

interface Interned { value: unknown; id: number }

function idIn(bucket: readonly Interned[], value: unknown): number {
  for (const seen of bucket) if (sameValue(seen.value, value)) return seen.id
  return -1
}

/** Below this many item pairs the middle is aligned on the items themselves, without ids. */
const SMALL_MIDDLE_PAIRS = 256
/** An alignment on the items themselves gives up after this many comparisons per item of both
 * sides (and a few more): middles that differ in few places need about one per item. */
const DIRECT_COMPARISONS_PER_ITEM = 2
const DIRECT_COMPARISONS_SLACK = 4096

/** Thrown to end an alignment on the items that takes too many comparisons. */
const TOO_MANY_COMPARISONS = new Error('too many comparisons')

/** Aligns the middle on the items themselves, up to `limit` comparisons; false when it gave up
 * (nothing is added to `runs` then). */
function alignDirectly(a: readonly unknown[], b: readonly unknown[], from: number, endA: number, endB: number,
  runs: CommonRun[], limit: number): boolean {
  const before = runs.length
  let left = limit
  try {
    diffSequences(endA - from, endB - from, (i, j) => {
      if (--left < 0) throw TOO_MANY_COMPARISONS
      return sameValue(a[from + i], b[from + j])
    }, (count, i, j) => {
      runs.push([from + i, from + j, count])
    })
    return true
  } catch (err) {
    if (err !== TOO_MANY_COMPARISONS) throw err
    runs.length = before
    return false
  }
}

function alignMiddle(a: readonly unknown[], b: readonly unknown[], from: number, endA: number, endB: number,
  runs: CommonRun[]): void {
  if ((endA - from) * (endB - from) <= SMALL_MIDDLE_PAIRS) {
    alignDirectly(a, b, from, endA, endB, runs, Infinity)
    return
  }
  // A middle of few differences among many equal items (an edit or two): aligned on the items,
  // each equal pair compared about once and each pair that differs found so at once. Hashing
  // every item of both sides first would walk them twice more.
  const limit = DIRECT_COMPARISONS_PER_ITEM * (endA - from + endB - from) + DIRECT_COMPARISONS_SLACK
  if (alignDirectly(a, b, from, endA, endB, runs, limit)) return
  // Ids of B's items, by hash; equal hashes are told apart by `sameValue`.
  const buckets = new Map<number, Interned[]>()
  let ids = 0
  const idOfB = new Int32Array(endB - from)
  for (let j = from; j < endB; j++) {
    const h = valueHash(b[j])
    let bucket = buckets.get(h)
    if (!bucket) buckets.set(h, (bucket = []))
    let id = idIn(bucket, b[j])
    if (id < 0) bucket.push({ value: b[j], id: (id = ids++) })
    idOfB[j - from] = id
  }
  const seenInA = new Uint8Array(ids)
  const idA: number[] = []
  const atA: number[] = []
  for (let i = from; i < endA; i++) {
    const bucket = buckets.get(valueHash(a[i]))
    const id = bucket ? idIn(bucket, a[i]) : -1
    if (id < 0) continue
    seenInA[id] = 1
    idA.push(id)
    atA.push(i)
  }
  if (!idA.length) return
  const idB: number[] = []
  const atB: number[] = []
  for (let j = from; j < endB; j++) {
    const id = idOfB[j - from]
    if (!seenInA[id]) continue
    idB.push(id)
    atB.push(j)
  }
  const ra = Int32Array.from(idA)
  const rb = Int32Array.from(idB)
  diffSequences(ra.length, rb.length, (i, j) => ra[i] === rb[j], (count, i, j) => {
    // A run of the shortened lists may span left-out items: split it where the indexes jump.
    for (let k = 0; k < count; k++) {
      const x = atA[i + k]
      const y = atB[j + k]
      const last = runs[runs.length - 1]
      if (last && last[0] + last[2] === x && last[1] + last[2] === y) last[2]++
      else runs.push([x, y, 1])
    }
  })
}
