/**
 * Pasting plain lines as an array of strings in the tree view: whether a pasted text is plain
 * lines, where the array goes by the editor's selection, and the document that results. No DOM,
 * no editor: the paths and selections are the editor component's (paths of text segments).
 */
import { LosslessNumber } from 'lossless-json'
import type { JsonParser } from './parsers'

/** Fewer non-empty lines than this are one value, left to the editor. */
export const MIN_PASTED_LINES = 2

/** The editor's selection, as far as the placement reads it. */
export interface PasteSelection {
  type: string
  path?: readonly string[]
  anchorPath?: readonly string[]
  focusPath?: readonly string[]
}

/** Where the lines go: `value` stands at `path` of the document (the whole document when
 * `replace`), and the node at `expand` is expanded afterwards. */
export interface PastePlan {
  replace: boolean
  path: string[]
  value: unknown
  expand: string[]
}

type JsonObject = Record<string, unknown>

/**
 * The lines of a pasted text as strings, or null when the text is not plain lines: not text,
 * fewer than two non-empty lines, or JSON (a value, an object's members or an array's items, a
 * trailing comma allowed). A line in double quotes that reads as a JSON string is decoded.
 */
export function linesFromPaste(text: unknown, parser: JsonParser): string[] | null {
  if (typeof text !== 'string') return null
  const plain = text.replace(/\r/g, '')
  const lines = plain.split('\n').map((line) => line.trim()).filter((line) => line !== '')
  if (lines.length < MIN_PASTED_LINES) return null
  const whole = plain.trim()
  if (whole.startsWith('[') || whole.startsWith('{')) return null
  const candidate = whole.replace(/,\s*$/, '')
  for (const wrapped of [candidate, `{${candidate}}`, `[${candidate}]`]) {
    try {
      parser.parse(wrapped)
      return null
    } catch {
      // not JSON in this form
    }
  }
  return lines.map(unquoted)
}

function unquoted(line: string): string {
  if (line.length < 2 || !line.startsWith('"') || !line.endsWith('"')) return line
  try {
    const value: unknown = JSON.parse(line)
    return typeof value === 'string' ? value : line
  } catch {
    return line
  }
}

function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !(value instanceof LosslessNumber)
}

// Keys come from the document: "__proto__" must become an own key, never the prototype.
function putOwn(target: JsonObject, key: string, value: unknown): void {
  Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true })
}

function arrayIndex(array: readonly unknown[], segment: string): number | null {
  if (!/^(0|[1-9]\d*)$/.test(segment)) return null
  const index = Number(segment)
  return index < array.length ? index : null
}

/** The value at `path`, step by step through own keys and array items; `found` false when a step is missing. */
function lookup(doc: unknown, path: readonly string[]): { found: boolean; value: unknown } {
  let value = doc
  for (const segment of path) {
    if (Array.isArray(value)) {
      const index = arrayIndex(value, segment)
      if (index === null) return { found: false, value: undefined }
      value = value[index]
    } else if (isJsonObject(value) && Object.hasOwn(value, segment)) {
      value = value[segment]
    } else {
      return { found: false, value: undefined }
    }
  }
  return { found: true, value }
}

/** `base` when the object has no key of that name, else `base 1`, `base 2`, … the first one free. */
export function freeKey(object: object, base = 'items'): string {
  if (!Object.hasOwn(object, base)) return base
  for (let n = 1; ; n++) {
    const key = `${base} ${n}`
    if (!Object.hasOwn(object, key)) return key
  }
}

/** An object of `keys` of `source` in their order, with `key: value` placed before the key at
 * `position` (at the end when past the last). */
function withKeyAt(source: JsonObject, keys: readonly string[], position: number, key: string, value: unknown): JsonObject {
  const out: JsonObject = {}
  keys.forEach((k, i) => {
    if (i === position) putOwn(out, key, value)
    putOwn(out, k, source[k])
  })
  if (position >= keys.length) putOwn(out, key, value)
  return out
}

/** Where the array of `items` goes in `doc` by the editor's `selection`. */
export function planPaste(doc: unknown, selection: PasteSelection | null | undefined, items: readonly string[]): PastePlan {
  const replace: PastePlan = { replace: true, path: [], value: [...items], expand: [] }
  const at = (path: readonly string[], value: unknown, expand: readonly string[]): PastePlan =>
    ({ replace: false, path: [...path], value, expand: [...expand] })
  if (doc === undefined || !selection) return replace
  const named = selection.type === 'multi' ? [selection.anchorPath ?? [], selection.focusPath ?? []] : [selection.path ?? []]
  if (!named.every((path) => lookup(doc, path).found)) return replace
  const path = selection.path ?? []

  switch (selection.type) {
    case 'value':
    case 'key':
      return path.length === 0 ? replace : at(path, [...items], path)
    case 'inside': {
      const container = lookup(doc, path).value
      if (Array.isArray(container)) return at(path, [...items, ...container], path)
      if (!isJsonObject(container)) return replace
      const keys = Object.keys(container)
      if (path.length === 0 && keys.length === 0) return replace
      const key = freeKey(container)
      return at(path, withKeyAt(container, keys, 0, key, [...items]), [...path, key])
    }
    case 'after':
    case 'multi': {
      let parent: readonly string[]
      let ends: [string, string] | [string]
      if (selection.type === 'after') {
        if (path.length === 0) return replace
        parent = path.slice(0, -1)
        ends = [path[path.length - 1]]
      } else {
        const anchor = selection.anchorPath ?? []
        const focus = selection.focusPath ?? []
        if (anchor.length === 0 || focus.length === 0) return replace
        parent = anchor.slice(0, -1)
        ends = [anchor[anchor.length - 1], focus[focus.length - 1]]
      }
      const container = lookup(doc, parent).value
      if (Array.isArray(container)) {
        const indexes = ends.map((end) => arrayIndex(container, end))
        if (indexes.some((i) => i === null)) return replace
        const [lo, hi] = [Math.min(...(indexes as number[])), Math.max(...(indexes as number[]))]
        if (ends.length === 1) return at(parent, [...container.slice(0, lo + 1), ...items, ...container.slice(lo + 1)], parent)
        if (parent.length === 0 && lo === 0 && hi === container.length - 1) return replace
        return at(parent, [...container.slice(0, lo), ...items, ...container.slice(hi + 1)], parent)
      }
      if (!isJsonObject(container)) return replace
      const keys = Object.keys(container)
      const positions = ends.map((end) => keys.indexOf(end))
      if (positions.some((p) => p < 0)) return replace
      const [lo, hi] = [Math.min(...positions), Math.max(...positions)]
      if (ends.length === 1) {
        const key = freeKey(container)
        return at(parent, withKeyAt(container, keys, lo + 1, key, [...items]), [...parent, key])
      }
      if (parent.length === 0 && lo === 0 && hi === keys.length - 1) return replace
      const remaining = keys.filter((_, i) => i < lo || i > hi)
      // Object.fromEntries defines own keys, "__proto__" included.
      const key = freeKey(Object.fromEntries(remaining.map((k) => [k, true])))
      return at(parent, withKeyAt(container, remaining, lo, key, [...items]), [...parent, key])
    }
    default:
      return replace
  }
}

/** The document after the plan: the value at the plan's path, the containers along that path
 * copied (an array with the item replaced, an object with the key's value replaced in its place),
 * everything else shared. */
export function pastedDocument(doc: unknown, plan: PastePlan): unknown {
  if (plan.replace) return plan.value
  const set = (node: unknown, depth: number): unknown => {
    if (depth === plan.path.length) return plan.value
    const segment = plan.path[depth]
    if (Array.isArray(node)) {
      const index = arrayIndex(node, segment)
      if (index === null) throw new Error(`The paste's place ${plan.path.join('/')} is not in the document.`)
      const out = node.slice()
      out[index] = set(node[index], depth + 1)
      return out
    }
    if (!isJsonObject(node) || !Object.hasOwn(node, segment)) throw new Error(`The paste's place ${plan.path.join('/')} is not in the document.`)
    const out: JsonObject = {}
    for (const key of Object.keys(node)) putOwn(out, key, key === segment ? set(node[key], depth + 1) : node[key])
    return out
  }
  return set(doc, 0)
}
