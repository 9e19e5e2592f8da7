/** Smart format: JSON text with short containers on one line and arrays of scalars packed.
 *
 * This is the hot path of the "smart" layout, so each value's one-line form is built at most
 * once: a container tries its one-line form against the width left to it and gives up as soon
 * as the text would pass that budget. Where it stopped is kept: the children it finished are
 * written as they are, and the child it stopped in carries on from there when its own line
 * leaves it more room, so no part of the document is turned into text twice. */
import { LosslessNumber, stringify as losslessStringify } from 'lossless-json'

/** How `smartFormat` lays out a value. */
export interface SmartFormatOptions {
  /** Spaces per level, or "tab" / a tab character for one tab per level. */
  indent?: number | string
  /** The width a line may take, counted in UTF-16 code units; a tab counts 4. */
  maxLineLength?: number
  /** Writes a scalar as JSON text (the document parser's stringify). */
  stringify?: (value: unknown) => string | undefined
}

export const DEFAULT_SMART_WIDTH_CHARS = 80
export const DEFAULT_INDENT_SPACES = 2
/** The columns one tab character takes in the width tests. */
export const TAB_WIDTH_COLUMNS = 4

/** True for a number kept as its own text by the lossless parser, from any copy of that library. */
function isLosslessNumber(value: object): value is { value: string } {
  if (value instanceof LosslessNumber) return true
  // A plain data object may well carry an "isLosslessNumber" key; only a class instance counts.
  const v = value as { isLosslessNumber?: unknown; value?: unknown }
  if (v.isLosslessNumber !== true || typeof v.value !== 'string') return false
  const proto = Object.getPrototypeOf(value)
  return proto !== Object.prototype && proto !== null
}

function isContainer(value: unknown): value is object {
  if (typeof value !== 'object' || value === null) return false
  if (typeof (value as { toJSON?: unknown }).toJSON === 'function') return false
  return Array.isArray(value) || !isLosslessNumber(value)
}

/** Members that JSON leaves out of an object. */
function isOmitted(value: unknown): boolean {
  return value === undefined || typeof value === 'function' || typeof value === 'symbol'
}

function indentUnit(indent: number | string | undefined): string {
  if (indent === '\t' || indent === 'tab') return '\t'
  const n = Math.floor(Number(indent))
  return ' '.repeat(n >= 1 ? n : DEFAULT_INDENT_SPACES)
}

/** Where a one-line attempt of a container stopped because its text would pass the budget.
 * A later attempt with a larger budget carries on from here instead of starting again. */
interface GaveUp {
  /** The budget the attempt gave up at; it fails at any budget up to this one as well. */
  budget: number
  /** The one-line texts of the children finished so far (of objects: the values' texts). */
  parts: string[]
  /** Of objects: their keys, which `next` indexes. */
  keys: string[] | null
  /** The index of the child the attempt stopped at. */
  next: number
  /** Characters the one-line text had before that child (its separator and key not counted). */
  used: number
  /** That child's own attempt, when it is a container that gave up. */
  inner: GaveUp | null
  /** That child's text, when it is a scalar that was written and found too long. */
  pending: string | null
}

// The output is gathered in pieces and joined in chunks, so the many small strings die young.
const PIECES_PER_CHUNK = 4096
const LONG_PIECE_CHARS = 1024
// Object keys repeat across records; their quoted forms are kept up to this many keys.
const QUOTED_KEY_CACHE_ENTRIES = 50_000

/**
 * Writes `value` as JSON text, putting each container on one line when it fits the width and
 * packing arrays of scalars into full lines. Lossless numbers keep their own text; members whose
 * value is undefined are left out. The text has no final line break.
 */
export function smartFormat(value: unknown, options: SmartFormatOptions = {}): string {
  const unit = indentUnit(options.indent)
  const unitWidth = unit === '\t' ? TAB_WIDTH_COLUMNS : unit.length
  const widthOption = Number(options.maxLineLength ?? DEFAULT_SMART_WIDTH_CHARS)
  const max = Number.isNaN(widthOption) ? DEFAULT_SMART_WIDTH_CHARS : widthOption
  const stringify = options.stringify ?? JSON.stringify
  // Both known stringifiers write strings, booleans, null and finite numbers exactly as
  // JSON.stringify does, so those scalars skip the per-value call.
  const jsonScalars = stringify === JSON.stringify || stringify === losslessStringify

  /** The texts that start and end lines at one nesting level. Members' line starts (bracket or
   * comma, line break, indent, key and ": ") are kept whole per key, so a member line takes one
   * piece of output for its start and one for its value. */
  interface Breaks {
    indent: string; comma: string; openArray: string; closeArray: string; closeObject: string
    firstMember: Map<string, string>; nextMember: Map<string, string>
  }
  const breaks: Breaks[] = []
  const breaksAt = (level: number): Breaks => {
    for (let i = breaks.length; i <= level; i++) {
      const indent = unit.repeat(i)
      breaks.push({
        indent, comma: ',\n' + indent, openArray: '[\n' + indent,
        closeArray: '\n' + indent + ']', closeObject: '\n' + indent + '}',
        firstMember: new Map(), nextMember: new Map(),
      })
    }
    return breaks[level]
  }
  const memberStart = (b: Breaks, key: string, first: boolean): string => {
    const cache = first ? b.firstMember : b.nextMember
    let text = cache.get(key)
    if (text === undefined) {
      text = (first ? '{\n' : ',\n') + b.indent + keyPrefix(key)
      if (cache.size < QUOTED_KEY_CACHE_ENTRIES) cache.set(key, text)
    }
    return text
  }

  /** A member's key as a JSON string followed by ": ". */
  const keyPrefixes = new Map<string, string>()
  const keyPrefix = (key: string): string => {
    let text = keyPrefixes.get(key)
    if (text === undefined) {
      text = JSON.stringify(key) + ': '
      if (keyPrefixes.size < QUOTED_KEY_CACHE_ENTRIES) keyPrefixes.set(key, text)
    }
    return text
  }

  /** A scalar's text; values JSON cannot represent are null, as JSON writes them inside arrays. */
  const scalarText = (v: unknown): string => {
    if (jsonScalars) {
      switch (typeof v) {
        case 'string': return JSON.stringify(v)
        // JSON.stringify turns a fraction into text faster than String does.
        case 'number': return (v | 0) === v ? '' + v : JSON.stringify(v)
        case 'boolean': return v ? 'true' : 'false'
      }
      if (v === null) return 'null'
    }
    if (typeof v === 'object' && v !== null && isLosslessNumber(v)) return v.value
    const text = stringify(v)
    return text === undefined ? 'null' : text
  }

  // Set by an attempt that returns null: where it stopped.
  let gaveUp: GaveUp | null = null

  const stop = (
    rec: GaveUp | null, budget: number, parts: string[], keys: string[] | null, next: number, used: number,
    inner: GaveUp | null, pending: string | null,
  ): null => {
    if (rec === null) rec = { budget, parts, keys, next, used, inner, pending }
    else {
      rec.budget = budget
      rec.parts = parts
      rec.keys = keys
      rec.next = next
      rec.used = used
      rec.inner = inner
      rec.pending = pending
    }
    gaveUp = rec
    return null
  }

  /**
   * The one-line text of a child in at most `room` characters, or null (with `gaveUp` set for a
   * container). `rec` and `pending` carry on from an earlier attempt of this child.
   */
  const child = (v: unknown, room: number, rec: GaveUp | null, pending: string | null): string | null => {
    if (isContainer(v)) {
      const text = attempt(v, room, rec)
      lastPending = null
      return text
    }
    gaveUp = null
    if (pending === null) {
      if (typeof v === 'string' && v.length + 2 > room) return null
      pending = scalarText(v)
    }
    if (pending.length <= room) return pending
    lastPending = pending
    return null
  }
  let lastPending: string | null = null

  /** The one-line text of a container in at most `budget` characters, or null. */
  const attempt = (v: object, budget: number, rec: GaveUp | null): string | null => {
    if (rec !== null && rec.budget >= budget) {
      gaveUp = rec
      return null
    }
    return Array.isArray(v) ? attemptArray(v, budget, rec) : attemptObject(v as Record<string, unknown>, budget, rec)
  }

  const attemptArray = (a: readonly unknown[], budget: number, rec: GaveUp | null): string | null => {
    const n = a.length
    if (n === 0) return budget >= 2 ? '[]' : stop(rec, budget, [], null, 0, 1, null, null)
    // Every item takes at least one character and every gap two.
    if (3 * n > budget) return stop(rec, budget, rec?.parts ?? [], null, rec?.next ?? 0, rec?.used ?? 1, rec?.inner ?? null, rec?.pending ?? null)
    const parts = rec?.parts ?? []
    let used = rec?.used ?? 1
    let inner = rec?.inner ?? null
    let pending = rec?.pending ?? null
    for (let i = rec?.next ?? 0; i < n; i++) {
      const sep = i > 0 ? 2 : 0
      lastPending = null
      const text = child(a[i], budget - used - sep - 1, inner, pending)
      if (text === null) return stop(rec, budget, parts, null, i, used, gaveUp, lastPending)
      inner = null
      pending = null
      parts.push(text)
      used += sep + text.length
    }
    return '[' + parts.join(', ') + ']'
  }

  const attemptObject = (o: Record<string, unknown>, budget: number, rec: GaveUp | null): string | null => {
    const keys = rec?.keys ?? Object.keys(o)
    const parts = rec?.parts ?? []
    let used = rec?.used ?? 1
    let inner = rec?.inner ?? null
    let pending = rec?.pending ?? null
    for (let i = rec?.next ?? 0; i < keys.length; i++) {
      const key = keys[i]
      const member = o[key]
      if (isOmitted(member)) continue
      const sep = parts.length > 0 ? 2 : 0
      // A quoted key is at least two characters longer than the key; the value at least one.
      if (used + sep + key.length + 6 > budget) return stop(rec, budget, parts, keys, i, used, null, null)
      const keyWidth = keyPrefix(key).length
      lastPending = null
      const text = child(member, budget - used - sep - keyWidth - 1, inner, pending)
      if (text === null) return stop(rec, budget, parts, keys, i, used, gaveUp, lastPending)
      inner = null
      pending = null
      parts.push(text)
      used += sep + keyWidth + text.length
    }
    if (parts.length === 0) return budget >= 2 ? '{}' : stop(rec, budget, parts, keys, keys.length, 1, null, null)
    let text = '{'
    let j = 0
    for (const key of keys) {
      if (isOmitted(o[key])) continue
      text += (j > 0 ? ', ' : '') + keyPrefix(key) + parts[j]
      j++
    }
    return text + '}'
  }

  const chunks: string[] = []
  let pieces: string[] = []
  const emit = (text: string): void => {
    if (text.length >= LONG_PIECE_CHARS) {
      // A long text goes out as its own chunk, copied once by the final join and not twice.
      if (pieces.length > 0) chunks.push(pieces.join(''))
      pieces = []
      chunks.push(text)
      return
    }
    pieces.push(text)
    if (pieces.length === PIECES_PER_CHUNK) {
      chunks.push(pieces.join(''))
      pieces = []
    }
  }

  /** Writes `v` at nesting `level`, preceded on its line by `prefix` characters. */
  const layout = (v: unknown, level: number, prefix: number, rec: GaveUp | null, pending: string | null): void => {
    if (!isContainer(v)) {
      emit(pending ?? scalarText(v))
      return
    }
    const text = attempt(v, max - level * unitWidth - prefix, rec)
    if (text !== null) emit(text)
    else breakLines(v, level, gaveUp)
  }

  /** Writes a child whose one-line text `known` was finished by its parent's attempt. */
  const layoutKnown = (v: unknown, known: string, level: number, prefix: number): void => {
    if (!isContainer(v) || level * unitWidth + prefix + known.length <= max) emit(known)
    // Only with indentation wider than two columns can a child that fitted in its parent's
    // attempt be too long on its own line; its children are then built again.
    else breakLines(v, level, null)
  }

  /** Writes a container over several lines, carrying on from its parent's attempt `rec`. */
  const breakLines = (v: object, level: number, rec: GaveUp | null): void => {
    const inner = breaksAt(level + 1)
    const outer = breaksAt(level)
    const parts = rec?.parts ?? []
    const next = rec?.next ?? -1
    if (Array.isArray(v)) {
      const n = v.length
      if (n === 0) {
        emit('[]')
        return
      }
      let scalars = true
      for (let i = 0; i < n && scalars; i++) scalars = !isContainer(v[i])
      if (scalars) {
        // A line may take this many characters, its trailing comma not counted.
        const limit = max - (level + 1) * unitWidth - 1
        let line = 0
        emit(inner.openArray)
        for (let i = 0; i < n; i++) {
          const item = i < parts.length ? parts[i] : i === next && rec?.pending != null ? rec.pending : scalarText(v[i])
          if (i === 0) {
            line = item.length
          } else if (line + 2 + item.length > limit) {
            emit(inner.comma)
            line = item.length
          } else {
            emit(', ')
            line += 2 + item.length
          }
          emit(item)
        }
        emit(outer.closeArray)
        return
      }
      for (let i = 0; i < n; i++) {
        emit(i > 0 ? inner.comma : inner.openArray)
        if (i < parts.length) layoutKnown(v[i], parts[i], level + 1, 0)
        else if (i === next) layout(v[i], level + 1, 0, rec!.inner, rec!.pending)
        else layout(v[i], level + 1, 0, null, null)
      }
      emit(outer.closeArray)
      return
    }
    const o = v as Record<string, unknown>
    const keys = rec?.keys ?? Object.keys(o)
    let j = 0
    for (let i = 0; i < keys.length; i++) {
      const member = o[keys[i]]
      if (isOmitted(member)) continue
      const start = memberStart(inner, keys[i], j === 0)
      emit(start)
      // The key and ": " that precede the value on its line.
      const prefix = start.length - 2 - inner.indent.length
      if (j < parts.length) layoutKnown(member, parts[j], level + 1, prefix)
      else if (i === next) layout(member, level + 1, prefix, rec!.inner, rec!.pending)
      else layout(member, level + 1, prefix, null, null)
      j++
    }
    emit(j === 0 ? '{}' : outer.closeObject)
  }

  layout(value, 0, 0, null, null)
  chunks.push(pieces.join(''))
  return chunks.length === 1 ? chunks[0] : chunks.join('')
}
