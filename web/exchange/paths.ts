/**
 * Value paths of table rows: which columns a list of rows gives, and the value of a row at a path.
 * Shared by the CSV and XLSX exports.
 *
 * The collection follows csv42's rules (column order, which values end a path) but merges over
 * Maps, so keys such as "constructor", "toString" or "__proto__" are columns like any other and
 * never reach a prototype.
 */
import type { Path } from 'csv42'

export type { Path }

/** Decides whether a value is spread into further columns. */
export type FlattenTest = (value: unknown) => boolean

/** A non-null object that is not an array, judged without its (data-controlled) prototype. */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** The flatten test of the export dialogs: objects only (the default), objects and arrays, or
 * nothing at all. */
export function flattenPredicate(objects = true, arrays = false): FlattenTest {
  if (!objects) return () => false
  if (arrays) return (v) => typeof v === 'object' && v !== null
  return isPlainObject
}

interface MergeNode {
  /** Whether an array value created the node: its children are then indexes. */
  readonly array: boolean
  /** Set by the first value that ends here: true for a value, null for null or undefined. */
  leaf: true | null | undefined
  readonly children: Map<string | number, MergeNode>
  /** An array node that was also handed non-index keys: those make no column but keep the node
   * from counting as empty, as in csv42. */
  foreign: boolean
}

const newNode = (array: boolean): MergeNode => ({ array, leaf: undefined, children: new Map(), foreign: false })

// An array index as the engine orders it among an object's keys: 0 to 2^32 - 2, no leading zeros.
const INDEX_KEY = /^(?:0|[1-9]\d{0,9})$/
const MAX_INDEX = 2 ** 32 - 2
const isIndexKey = (key: string): boolean => INDEX_KEY.test(key) && Number(key) <= MAX_INDEX

function mergeValue(value: unknown, node: MergeNode): void {
  if (node.leaf === undefined) node.leaf = value === null || value === undefined ? null : true
}

function mergeObject(object: object, node: MergeNode, recurse: FlattenTest): void {
  for (const key of Object.keys(object)) {
    const value = (object as Record<string, unknown>)[key]
    let slot: string | number = key
    if (node.array) {
      if (!isIndexKey(key)) {
        node.foreign = true
        continue
      }
      slot = Number(key)
    }
    let child = node.children.get(slot)
    if (!child) node.children.set(slot, (child = newNode(Array.isArray(value))))
    if (recurse(value)) mergeObject(value as object, child, recurse)
    else mergeValue(value, child)
  }
}

/** The node's keys in the order the engine would enumerate them on a merged object or array:
 * indexes ascending, then the other keys as first met. */
function orderedKeys(node: MergeNode): (string | number)[] {
  const keys = [...node.children.keys()]
  if (node.array) return (keys as number[]).sort((a, b) => a - b)
  const indexes = (keys as string[]).filter(isIndexKey).sort((a, b) => Number(a) - Number(b))
  if (indexes.length === 0) return keys
  return [...indexes, ...(keys as string[]).filter((k) => !isIndexKey(k))]
}

function collectPaths(node: MergeNode, parent: Path, out: Path[]): void {
  if (node.leaf === true || (node.leaf === null && node.children.size === 0 && !node.foreign)) {
    out.push(parent)
    return
  }
  for (const key of orderedKeys(node)) collectPaths(node.children.get(key)!, [...parent, key], out)
}

/** The column paths of the rows under the flatten test, in the order first met; the empty path
 * stands for the row itself. */
export function collectNestedPaths(rows: readonly unknown[], recurse: FlattenTest): Path[] {
  const root = newNode(false)
  for (const row of rows) {
    if (recurse(row) || isPlainObject(row)) mergeObject(row as object, root, recurse)
    else mergeValue(row, root)
  }
  const paths: Path[] = []
  collectPaths(root, [], paths)
  return paths
}

/** The value at the path, stepping through own members of objects and arrays only; undefined at
 * the first missing step. */
export function valueAt(row: unknown, path: Path): unknown {
  let value = row
  for (let i = 0; i < path.length; i++) {
    if (typeof value !== 'object' || value === null || !Object.hasOwn(value, path[i])) return undefined
    value = (value as Record<string | number, unknown>)[path[i]]
  }
  return value
}

/** A reader of one path, quicker than `valueAt` for the common one-key column. */
export function pathGetter(path: Path): (row: unknown) => unknown {
  if (path.length !== 1) return (row) => valueAt(row, path)
  const key = path[0]
  return (row) => (typeof row === 'object' && row !== null && Object.hasOwn(row, key)
    ? (row as Record<string | number, unknown>)[key]
    : undefined)
}
