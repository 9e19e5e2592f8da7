/**
 * Value paths of table rows: which columns a list of rows gives, and the value of a row at a path.
 * Shared by the CSV and XLSX exports.
 *
 * The collection follows csv42's rules (column names and order, which values end a path) but
 * merges over Maps, so keys such as "constructor", "toString" or "__proto__" are columns like any
 * other and never reach a prototype. Where csv42 would write a value nowhere, it gets a column:
 * a plain value met where other rows have nested ones after a first null, and the keys of an
 * object met where other rows have an array.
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
  /** Whether an array value created the node: its index children are then numbers. */
  readonly array: boolean
  /** Set by the first value that ends here: true for a value, null for null or undefined. */
  leaf: true | null | undefined
  /** Whether any value other than null or undefined ended here. */
  values: boolean
  readonly children: Map<string | number, MergeNode>
}

const newNode = (array: boolean): MergeNode => ({ array, leaf: undefined, values: false, children: new Map() })

// An array index as the engine orders it among an object's keys: 0 to 2^32 - 2, no leading zeros.
const INDEX_KEY = /^(?:0|[1-9]\d{0,9})$/
const MAX_INDEX = 2 ** 32 - 2
const isIndexKey = (key: string): boolean => INDEX_KEY.test(key) && Number(key) <= MAX_INDEX

function mergeValue(value: unknown, node: MergeNode): void {
  const present = value !== null && value !== undefined
  if (node.leaf === undefined) node.leaf = present ? true : null
  if (present) node.values = true
}

function mergeObject(object: object, node: MergeNode, recurse: FlattenTest): void {
  for (const key of Object.keys(object)) {
    const value = (object as Record<string, unknown>)[key]
    // An object met where another row had an array: its keys are columns beside the indexes.
    const slot: string | number = node.array && isIndexKey(key) ? Number(key) : key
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
  const isIndex = (k: string | number): boolean => (node.array ? typeof k === 'number' : isIndexKey(k as string))
  const indexes = keys.filter(isIndex).sort((a, b) => Number(a) - Number(b))
  if (indexes.length === 0) return keys
  return [...indexes, ...keys.filter((k) => !isIndex(k))]
}

/** One column of an exported table: its value path and the reader of a row's value in it. */
export interface TableColumn {
  readonly path: Path
  readonly value: (row: unknown) => unknown
}

/** The columns of a node. `spread` tells the values that were merged into the node's children
 * from those that ended at the node. */
function collectColumns(node: MergeNode, parent: Path, spread: FlattenTest, recurse: FlattenTest, out: TableColumn[]): void {
  if (node.leaf === true || (node.leaf === null && node.children.size === 0)) {
    out.push({ path: parent, value: pathGetter(parent) })
    return
  }
  // The first value decides the column, as in csv42; when that was null and nested values made
  // columns of their own, the plain values met here get a column before theirs, or they would
  // be written nowhere.
  if (node.values) {
    const get = pathGetter(parent)
    out.push({ path: parent, value: (row) => {
      const v = get(row)
      return spread(v) ? undefined : v
    } })
  }
  for (const key of orderedKeys(node)) collectColumns(node.children.get(key)!, [...parent, key], recurse, recurse, out)
}

/**
 * The columns of the rows under the flatten test, in the order first met; the empty path stands
 * for the row itself. The CSV and the XLSX export both write these columns.
 */
export function tableColumns(rows: readonly unknown[], recurse: FlattenTest): TableColumn[] {
  const root = newNode(false)
  const spreadRow = (row: unknown): boolean => recurse(row) || isPlainObject(row)
  for (const row of rows) {
    if (spreadRow(row)) mergeObject(row as object, root, recurse)
    else mergeValue(row, root)
  }
  const columns: TableColumn[] = []
  collectColumns(root, [], spreadRow, recurse, columns)
  return columns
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
