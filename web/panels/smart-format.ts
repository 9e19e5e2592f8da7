/** Smart format: JSON text with short containers on one line and arrays of scalars packed.
 *
 * This is the hot path of the "smart" layout, so each value's one-line form is built at most
 * once: a container tries its one-line form against the width left to it and gives up as soon
 * as the text would pass that budget. The children it finished before giving up are handed to
 * the multi-line layout, which writes them as they are instead of building them again. */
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

/** Children texts of a one-line attempt that went past its budget, in member order. */
type Finished = readonly string[]
const NOTHING_FINISHED: Finished = []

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

  const indents: string[] = ['']
  const indentAt = (level: number): string => {
    for (let i = indents.length; i <= level; i++) indents.push(indents[i - 1] + unit)
    return indents[level]
  }

  /** A scalar's text; JSON writes values it cannot represent as null inside arrays. */
  const scalarText = (v: unknown): string => {
    if (jsonScalars) {
      switch (typeof v) {
        case 'string': return JSON.stringify(v)
        case 'number': return Number.isFinite(v) ? String(v) : 'null'
        case 'boolean': return v ? 'true' : 'false'
      }
      if (v === null) return 'null'
    }
    if (typeof v === 'object' && v !== null && isLosslessNumber(v)) return v.value
    const text = stringify(v)
    return text === undefined ? 'null' : text
  }

  // Set by a one-line attempt that gives up: the texts of the children it finished.
  let finished: Finished = NOTHING_FINISHED

  /** The one-line form of `v` when it takes at most `budget` characters, else null. */
  const inline = (v: unknown, budget: number): string | null => {
    if (typeof v === 'string' && v.length + 2 > budget) return null
    if (!isContainer(v)) {
      const text = scalarText(v)
      return text.length <= budget ? text : null
    }
    return Array.isArray(v) ? inlineArray(v, budget) : inlineObject(v as Record<string, unknown>, budget)
  }

  const inlineArray = (a: readonly unknown[], budget: number): string | null => {
    const n = a.length
    if (n === 0) return budget >= 2 ? '[]' : giveUp(NOTHING_FINISHED)
    // Every item takes at least one character and every gap two.
    if (3 * n > budget) return giveUp(NOTHING_FINISHED)
    const parts: string[] = []
    let text = '['
    for (let i = 0; i < n; i++) {
      if (i > 0) text += ', '
      const item = inline(a[i], budget - text.length - 1)
      if (item === null) return giveUp(parts)
      parts.push(item)
      text += item
    }
    return text + ']'
  }

  const inlineObject = (o: Record<string, unknown>, budget: number): string | null => {
    const parts: string[] = []
    let text = '{'
    for (const key in o) {
      if (!Object.hasOwn(o, key)) continue
      const member = o[key]
      if (isOmitted(member)) continue
      if (parts.length > 0) text += ', '
      // A quoted key is at least two characters longer than the key; the member at least one.
      if (text.length + key.length + 6 > budget) return giveUp(parts)
      text += JSON.stringify(key) + ': '
      const item = inline(member, budget - text.length - 1)
      if (item === null) return giveUp(parts)
      parts.push(item)
      text += item
    }
    if (parts.length === 0) return budget >= 2 ? '{}' : giveUp(NOTHING_FINISHED)
    return text + '}'
  }

  const giveUp = (parts: Finished): null => {
    finished = parts
    return null
  }

  let out = ''

  /** Writes `v` at nesting `level`, preceded on its line by `prefix` characters. */
  const layout = (v: unknown, level: number, prefix: number): void => {
    if (!isContainer(v)) {
      out += scalarText(v)
      return
    }
    const text = inline(v, max - level * unitWidth - prefix)
    if (text !== null) out += text
    else breakLines(v, level, finished)
  }

  /** Writes a child whose one-line form `known` (if finished earlier) has already been built. */
  const layoutChild = (v: unknown, known: string | undefined, level: number, prefix: number): void => {
    if (known === undefined) layout(v, level, prefix)
    else if (!isContainer(v) || level * unitWidth + prefix + known.length <= max) out += known
    else breakLines(v, level, NOTHING_FINISHED)
  }

  /** Writes a container over several lines; `done` are the children texts already built. */
  const breakLines = (v: object, level: number, done: Finished): void => {
    const inner = indentAt(level + 1)
    const outer = indentAt(level)
    if (Array.isArray(v)) {
      const n = v.length
      if (n === 0) {
        out += '[]'
        return
      }
      if (v.every((item) => !isContainer(item))) {
        // A candidate line may take this many characters, its trailing comma not counted.
        const limit = max - (level + 1) * unitWidth - 1
        let line = 0
        out += '[\n' + inner
        for (let i = 0; i < n; i++) {
          const item = i < done.length ? done[i] : scalarText(v[i])
          if (i === 0) {
            out += item
            line = item.length
          } else if (line + 2 + item.length > limit) {
            out += ',\n' + inner + item
            line = item.length
          } else {
            out += ', ' + item
            line += 2 + item.length
          }
        }
        out += '\n' + outer + ']'
        return
      }
      out += '[\n'
      for (let i = 0; i < n; i++) {
        out += i > 0 ? ',\n' + inner : inner
        layoutChild(v[i], done[i], level + 1, 0)
      }
      out += '\n' + outer + ']'
      return
    }
    const o = v as Record<string, unknown>
    let j = 0
    for (const key in o) {
      if (!Object.hasOwn(o, key)) continue
      const member = o[key]
      if (isOmitted(member)) continue
      const keyText = JSON.stringify(key)
      out += (j > 0 ? ',\n' : '{\n') + inner + keyText + ': '
      layoutChild(member, done[j], level + 1, keyText.length + 2)
      j++
    }
    out += j === 0 ? '{}' : '\n' + outer + '}'
  }

  layout(value, 0, 0)
  return out
}
