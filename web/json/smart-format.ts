/** Smart format: JSON text with short containers on one line and arrays of scalars packed.
 *
 * This is the hot path of the "smart" layout, so the document is written in one pass, each
 * value turned into text once, straight into a buffer of UTF-16 code units that is decoded into
 * text a chunk at a time (the engine's own joining of many small strings costs more than all the
 * rest). A container is first written as if it fitted on one line (tentatively), and where its
 * opener and separators are is kept. The moment the line would pass the width left to the
 * outermost tentative container, that container is broken instead: line breaks and indents are
 * put in after its opener and separators, in place, and its child that is being written becomes
 * the outermost tentative container, held to the width that its own line leaves it. */
import { LosslessNumber, stringify as losslessStringify } from 'lossless-json'
import { indentText } from '../base/indent'
import type { SmartLayoutWidths } from '../base/json-parser'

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

function indentUnit(indent: number | string | undefined): string {
  const step = indentText(indent)
  return step === '\t' ? step : ' '.repeat(step)
}

// What a value is to the layout.
const SCALAR = 0
const ARRAY = 1
const OBJECT = 2

/** Arrays and objects are containers; a value with its own JSON conversion and a lossless number
 * are scalars. */
function kindOf(v: unknown): number {
  if (typeof v !== 'object' || v === null || typeof (v as { toJSON?: unknown }).toJSON === 'function') return SCALAR
  if (Array.isArray(v)) return ARRAY
  return isLosslessNumber(v) ? SCALAR : OBJECT
}

/** Members that JSON leaves out of an object. */
function isOmitted(v: unknown): boolean {
  return v === undefined || typeof v === 'function' || typeof v === 'symbol'
}

/** True when someone has given Object.prototype enumerable members, which for-in would list. */
function prototypeHasEnumerables(): boolean {
  for (const _ in Object.prototype) return true
  return false
}

const BILLION = 1e9
/** A sign, 16 digits, a point and 21 places at most. */
const LONGEST_PLAIN_NUMBER_UNITS = 40
const MAX_EXACT_INTEGER = 2 ** 53
/** Below this a number is written with an exponent. */
const SMALLEST_PLAIN_FRACTION = 1e-6
/** Decimals below this have at most 15 significant digits once the point is taken out, which
 * no two doubles share. */
const SHORT_DECIMAL_LIMIT = 1e15
/** Far more than the few units in the last place by which a product can miss its whole number. */
const NEAR_WHOLE = 1e-12
/** Exact as doubles, so a decimal divided by one of them reads back as the decimal does. */
const POWERS_OF_TEN = Array.from({ length: 22 }, (_, i) => Number(`1e${i}`))

// Code units.
const QUOTE = 0x22
const BACKSLASH = 0x5c
const COMMA = 0x2c
const SPACE = 0x20
const LINE_FEED = 0x0a
const HEX_DIGITS = '0123456789abcdef'
/** The escapes JSON.stringify writes with a letter, by control character. */
const LETTER_ESCAPES: Record<number, number> = { 0x08: 0x62, 0x09: 0x74, 0x0a: 0x6e, 0x0c: 0x66, 0x0d: 0x72 }

/** Turns code units into text. The engine's decoders are far faster than building strings by
 * hand; Node's Buffer copies where its TextDecoder converts through ICU, so it is taken there. */
interface Decoder {
  (units: Uint16Array, n: number, all: number): string
}

function makeDecoder(): Decoder {
  const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1
  // Kept for the next chunk unless it had to be larger than chunks are.
  const spareBytes = new Uint8Array(2 * CHUNK_UNITS)
  /** The units as bytes, when each fits one. */
  const narrow = (units: Uint16Array, n: number): Uint8Array => {
    const bytes = n <= spareBytes.length ? spareBytes : new Uint8Array(n)
    bytes.set(units.subarray(0, n))
    return bytes
  }
  const buffer = (globalThis as { Buffer?: typeof Buffer }).Buffer
  if (littleEndian && typeof buffer?.from === 'function') {
    return (units, n, all) => all < 0x100
      ? buffer.from(narrow(units, n).buffer, 0, n).toString('latin1')
      : buffer.from(units.buffer, units.byteOffset, 2 * n).toString('utf16le')
  }
  const utf8 = new TextDecoder()
  const utf16 = new TextDecoder(littleEndian ? 'utf-16le' : 'utf-16be')
  return (units, n, all) => all < 0x80 ? utf8.decode(narrow(units, n).subarray(0, n)) : utf16.decode(units.subarray(0, n))
}

/** Writes the digits of a whole number below 2^53 at `n`, `width` of them at least (zeros
 * first), and returns where they end. */
function putDigits(units: Uint16Array, n: number, v: number, width: number): number {
  if (v >= BILLION) {
    const high = Math.floor(v / BILLION)
    n = putDigits(units, n, high, width - 9)
    v -= high * BILLION
    width = 9
  }
  // Below 2^31 from here on, so the engine divides 32-bit integers.
  let x = v | 0
  let digits = 1
  while (digits < 10 && x >= POWERS_OF_TEN[digits]) digits++
  if (digits < width) digits = width
  const end = n + digits
  for (let i = end - 1; i >= n; i--) {
    const next = (x / 10) | 0
    units[i] = 0x30 + x - 10 * next
    x = next
  }
  return end
}

/** Moves `units[from, end)` right by `by`; a few units are moved faster by hand than by the
 * engine's copy. */
function moveRight(units: Uint16Array, from: number, end: number, by: number): void {
  if (end - from > SHORT_MOVE_UNITS) {
    units.copyWithin(from + by, from, end)
    return
  }
  for (let i = end - 1; i >= from; i--) units[i + by] = units[i]
}
const SHORT_MOVE_UNITS = 32

let decoder: Decoder | null = null
/** A buffer a finished writer left behind for the next one. */
let spareUnits: Uint16Array | null = null

// How an open container is being written.
const TENTATIVE = 0
const BROKEN = 1
/** Broken, and an array of scalars only, packed into full lines. */
const PACKED = 2

// Strings this long are escaped and joined by the engine instead of copied into the buffer.
const LONG_STRING_UNITS = 1024
// A string needs JSON's escaping when it holds a quote, a backslash, a control character or a
// surrogate (a lone one is escaped; a pair is left to JSON.stringify to tell apart).
// eslint-disable-next-line no-control-regex -- control characters are what it looks for
const NEEDS_ESCAPE = /["\\\u0000-\u001f\ud800-\udfff]/
// Decoded text is taken from the buffer once this many code units are final.
const CHUNK_UNITS = 1 << 12
const FIRST_BUFFER_UNITS = 2 * CHUNK_UNITS
// Object keys repeat across records; their texts are kept up to this many keys.
const KEY_CACHE_ENTRIES = 50_000

/** The indent and the width of a smart layout, from its options: the code unit indents are made
 * of (a space or a tab), how many make a level, the columns a level takes in the width tests, and
 * the width a line may take. */
export type SmartWidths = SmartLayoutWidths

/** The indent and width that `smartFormat` lays out with under `options`. */
export function smartWidths(options: SmartFormatOptions): SmartWidths {
  const unit = indentUnit(options.indent)
  const widthOption = Number(options.maxLineLength ?? DEFAULT_SMART_WIDTH_CHARS)
  return {
    indentCode: unit.charCodeAt(0),
    unitLength: unit.length,
    unitWidth: unit === '\t' ? TAB_WIDTH_COLUMNS : unit.length,
    max: Number.isNaN(widthOption) ? DEFAULT_SMART_WIDTH_CHARS : widthOption,
  }
}

interface Layout extends SmartWidths {
  stringify: (value: unknown) => string | undefined
  jsonScalars: boolean
  keys: Map<string, string>
  /** True when for-in over a plain object would see inherited members. */
  inheritedEnumerables: boolean
}

/** A child that fitted inside its tentative parent but not on a line of its own, for a parent
 * that breaks after all (only with indents wider than two columns). */
interface TooWide {
  parent: number
  value: object
  level: number
  prefix: number
  start: number
  end: number
}

/** Writes one value in the layout. The open containers are kept by level in parallel arrays. */
class Writer {
  private units: Uint16Array
  /** Code units written. */
  private n = 0
  /** Every code unit written since the last chunk, or'ed together: tells narrow text apart. */
  private all = 0
  /** The text decoded so far. */
  private text = ''
  private readonly decode = decoder ?? (decoder = makeDecoder())
  private readonly mode: number[] = []
  private readonly array: boolean[] = []
  private readonly value: unknown[] = []
  /** Where a container's opener is in `units`. */
  private readonly opener: number[] = []
  /** `used` when a container opened. */
  private readonly base: number[] = []
  /** The width a container may take on a line of its own. */
  private readonly room: number[] = []
  /** Where a container's entries in `seps` begin. */
  private readonly sepsFrom: number[] = []
  /** Of packed arrays: the width taken on the current line, -1 before the first item. */
  private readonly line: number[] = []
  /** Where the separators that tentative containers wrote are in `units`. */
  private readonly seps: number[] = []
  private sepCount = 0
  private readonly tooWide: TooWide[] = []
  /** The characters written since the outermost tentative container opened, counting the
   * closers its open containers will need. */
  private used = 0
  /** `used` may not pass this; beyond it, the outermost tentative container is broken. */
  private limit = Infinity
  /** The level of the outermost tentative container, -1 when none is open. */
  private outer = -1
  /** The level of the innermost open container. */
  private depth = -1
  // Where the walk is in each container it is inside, by level: the container, its keys (null
  // for an array; undefined for an object until it has a container member), the next item or
  // key, an object's members written so far and its prefix.
  private readonly walkOf: unknown[] = []
  private readonly walkKeys: (string[] | null | undefined)[] = []
  private readonly walkNext: number[] = []
  private readonly walkCount: number[] = []
  private readonly walkPrefix: number[] = []

  constructor(private readonly layout: Layout) {
    this.units = spareUnits ?? new Uint16Array(FIRST_BUFFER_UNITS)
    spareUnits = null
  }

  /** The text of `v` written at `level`, after `prefix` characters of its line. */
  write(v: unknown, level: number, prefix: number): string {
    const kind = kindOf(v)
    if (kind === SCALAR) this.writeWhole(v)
    else this.writeContainer(v as object, level, prefix)
    this.flush()
    if (this.units.length <= 2 * CHUNK_UNITS) spareUnits = this.units
    return this.text
  }

  private flush(): void {
    // Joined as JSON.stringify joins its parts: the engine links the two and copies nothing.
    if (this.n > 0) this.text += this.decode(this.units, this.n, this.all)
    this.n = 0
    this.all = 0
  }

  /** Makes room for `count` more code units. */
  private reserve(count: number): Uint16Array {
    const need = this.n + count
    if (need > this.units.length) {
      const bigger = new Uint16Array(Math.max(2 * this.units.length, need))
      bigger.set(this.units.subarray(0, this.n))
      this.units = bigger
    }
    return this.units
  }

  /** Writes text that needs no escaping. */
  private put(s: string): void {
    const length = s.length
    const units = this.reserve(length)
    let n = this.n
    let all = this.all
    for (let i = 0; i < length; i++) {
      const c = s.charCodeAt(i)
      all |= c
      units[n++] = c
    }
    this.n = n
    this.all = all
  }

  /** Writes a string as JSON text, escaped as JSON.stringify escapes it. */
  private putString(s: string): void {
    const length = s.length
    let units = this.reserve(length + 2)
    let n = this.n
    let all = this.all
    units[n++] = QUOTE
    for (let i = 0; i < length; i++) {
      const c = s.charCodeAt(i)
      if (c >= SPACE && c !== QUOTE && c !== BACKSLASH && c < 0xd800) {
        all |= c
        units[n++] = c
        continue
      }
      if (c >= 0xe000 || (c < 0xdc00 && c >= 0xd800 && i + 1 < length && (s.charCodeAt(i + 1) & 0xfc00) === 0xdc00)) {
        // Beyond the surrogates, or a surrogate pair: as it is.
        all |= c
        units[n++] = c
        if (c < 0xe000) units[n++] = s.charCodeAt(++i)
        continue
      }
      // An escape takes up to six units for one.
      this.n = n
      units = this.reserve(length - i + 6)
      units[n++] = BACKSLASH
      const letter = c === QUOTE || c === BACKSLASH ? c : LETTER_ESCAPES[c]
      if (letter !== undefined) {
        units[n++] = letter
      } else {
        units[n++] = 0x75
        units[n++] = HEX_DIGITS.charCodeAt(c >> 12)
        units[n++] = HEX_DIGITS.charCodeAt((c >> 8) & 15)
        units[n++] = HEX_DIGITS.charCodeAt((c >> 4) & 15)
        units[n++] = HEX_DIGITS.charCodeAt(c & 15)
      }
    }
    units[n++] = QUOTE
    this.n = n
    this.all = all
  }

  /** Writes a number as JSON.stringify (and String) writes it: the shortest decimal that reads
   * back as the same number. Integers below 2^53 are their digits; a fraction that some decimal
   * of up to 15 significant digits reads back as is that decimal, the one with fewest places,
   * which no other decimal of as many digits reads back as. The rest is left to the engine. */
  private putNumber(v: number): void {
    const units = this.reserve(LONGEST_PLAIN_NUMBER_UNITS)
    let n = this.n
    if ((v | 0) === v) {
      // -0 is written 0, as JSON writes it.
      if (v < 0) {
        units[n++] = 0x2d
        v = -v
      }
      this.n = putDigits(units, n, v, 1)
      return
    }
    const size = v < 0 ? -v : v
    if (size < MAX_EXACT_INTEGER && Number.isInteger(v)) {
      if (v < 0) units[n++] = 0x2d
      this.n = putDigits(units, n, size, 1)
      return
    }
    if (size >= SMALLEST_PLAIN_FRACTION && size < SHORT_DECIMAL_LIMIT) {
      for (let places = 1; places < POWERS_OF_TEN.length; places++) {
        const scale = POWERS_OF_TEN[places]
        const product = size * scale
        const scaled = Math.round(product)
        if (scaled >= SHORT_DECIMAL_LIMIT) break
        // A decimal that reads back as `size` is within a few units in the last place of the
        // product; anything farther off is not worth the division that tells for sure.
        if (Math.abs(product - scaled) > product * NEAR_WHOLE || scaled / scale !== size) continue
        // Exact: both are below 2^53, and the quotient cannot round up to the next whole number.
        const whole = Math.floor(scaled / scale)
        if (v < 0) units[n++] = 0x2d
        n = putDigits(units, n, whole, 1)
        units[n++] = 0x2e
        this.n = putDigits(units, n, scaled - whole * scale, places)
        return
      }
    }
    this.put(Number.isFinite(v) ? JSON.stringify(v) : 'null')
  }

  /** Writes a scalar; values JSON cannot represent are null, as JSON writes them inside arrays. */
  private writeScalar(v: unknown): void {
    if (this.layout.jsonScalars) {
      switch (typeof v) {
        case 'string':
          this.putString(v)
          return
        case 'number':
          this.putNumber(v)
          return
        case 'boolean':
          this.put(v ? 'true' : 'false')
          return
      }
      if (v === null) {
        this.put('null')
        return
      }
    }
    if (typeof v === 'object' && v !== null && isLosslessNumber(v)) {
      this.put(v.value)
      return
    }
    const text = this.layout.stringify(v)
    this.put(text === undefined ? 'null' : text)
  }

  /** The JSON text of a long string, which the engine writes faster than a loop copies it. */
  private longText(v: unknown): string | null {
    if (!this.layout.jsonScalars || typeof v !== 'string' || v.length < LONG_STRING_UNITS) return null
    return NEEDS_ESCAPE.test(v) ? JSON.stringify(v) : '"' + v + '"'
  }

  /** Writes text that needs no escaping: into the buffer while a tentative container may still
   * move it, else after what was decoded, where the engine links it without copying. */
  private putWhole(text: string): void {
    if (this.outer >= 0) {
      this.put(text)
      return
    }
    this.flush()
    this.text += text
  }

  /** Writes a scalar, a long string whole. */
  private writeWhole(v: unknown): void {
    const whole = this.longText(v)
    if (whole === null) this.writeScalar(v)
    else this.putWhole(whole)
  }

  /** A line break and the indent of `level`. */
  private putBreak(level: number): void {
    const count = level * this.layout.unitLength
    const units = this.reserve(count + 1)
    let n = this.n
    units[n++] = LINE_FEED
    const code = this.layout.indentCode
    for (let i = 0; i < count; i++) units[n++] = code
    this.n = n
  }

  private keyText(key: string): string {
    const keys = this.layout.keys
    let text = keys.get(key)
    if (text === undefined) {
      text = JSON.stringify(key) + ': '
      if (keys.size < KEY_CACHE_ENTRIES) keys.set(key, text)
    }
    return text
  }

  /** Adds `count` characters to the tentative line, breaking containers when they pass the width. */
  private grow(count: number): void {
    if (this.outer >= 0) {
      this.used += count
      if (this.used > this.limit) this.overflow()
    }
  }

  /** Decodes what was written once there is a chunk of it; only where no container is tentative,
   * since those are edited in place. */
  private flushIfFull(): void {
    if (this.n >= CHUNK_UNITS) this.flush()
  }

  private open(level: number, prefix: number, v: unknown, array: boolean): void {
    const room = this.layout.max - level * this.layout.unitWidth - prefix
    if (this.outer < 0) {
      this.outer = level
      this.used = 0
      this.limit = room
    }
    this.mode[level] = TENTATIVE
    this.array[level] = array
    this.value[level] = v
    this.opener[level] = this.n
    this.base[level] = this.used
    this.room[level] = room
    this.sepsFrom[level] = this.sepCount
    this.depth = level
    this.reserve(1)[this.n++] = array ? 0x5b : 0x7b
    // The closer is counted now: the line needs it whatever comes in between.
    this.grow(2)
  }

  private close(level: number): void {
    const closer = this.array[level] ? 0x5d : 0x7d
    if (this.mode[level] === TENTATIVE) {
      this.reserve(1)[this.n++] = closer
      if (this.tooWide.length > 0) this.dropTooWide(level)
      if (this.outer === level) {
        this.outer = -1
        this.limit = Infinity
      } else if (this.layout.unitWidth > 2) {
        this.keepIfTooWide(level)
      }
    } else {
      this.putBreak(level)
      this.reserve(1)[this.n++] = closer
    }
    this.sepCount = this.sepsFrom[level]
    this.depth = level - 1
  }

  /** Breaks the outermost tentative containers until the line fits the one that is left. */
  private overflow(): void {
    while (this.used > this.limit) {
      const level = this.outer
      this.breakOpen(level)
      if (level === this.depth) {
        this.outer = -1
        this.limit = Infinity
        return
      }
      this.outer = level + 1
      this.limit = this.base[level + 1] + this.room[level + 1]
    }
  }

  /** Turns the tentative container at `level` into a broken one: a line break and indent go in
   * after its opener and after the comma of each separator that now ends a line. */
  private breakOpen(level: number): void {
    if (this.tooWide.length > 0) this.breakTooWide(level)
    const seps = this.seps
    const from = this.sepsFrom[level]
    const to = level < this.depth ? this.sepsFrom[level + 1] : this.sepCount
    // The separators that end a line end up in seps[from, breaks).
    let breaks = to
    this.mode[level] = BROKEN
    if (this.array[level]) {
      const items = this.value[level] as unknown[]
      let scalars = true
      for (let i = 0; i < items.length && scalars; i++) scalars = kindOf(items[i]) === SCALAR
      if (scalars) {
        this.mode[level] = PACKED
        // A line may take this many characters, its trailing comma not counted.
        const limit = this.layout.max - (level + 1) * this.layout.unitWidth - 1
        const first = this.opener[level] + 1
        let line = from < to ? seps[from] - first : this.n > first ? this.n - first : -1
        // Packed arrays have no deeper containers, so their entries can be kept in place.
        breaks = from
        for (let j = from; j < to; j++) {
          const at = seps[j]
          const width = (j + 1 < to ? seps[j + 1] : this.n) - at - 2
          if (line + 2 + width > limit) {
            seps[breaks++] = at
            line = width
          } else {
            line += 2 + width
          }
        }
        this.line[level] = line
      }
    }
    // From the last edit to the first, each stretch moves right by what the edits before it add.
    const indent = (level + 1) * this.layout.unitLength
    let shift = 1 + indent + (breaks - from) * indent
    const total = shift
    const units = this.reserve(total)
    const code = this.layout.indentCode
    let end = this.n
    for (let b = breaks; b >= from; b--) {
      // A separator's space becomes the line break; an opener gets one after it.
      const separator = b > from
      const at = separator ? seps[b - 1] + 1 : this.opener[level] + 1
      const rest = separator ? at + 1 : at
      moveRight(units, rest, end, shift)
      shift -= separator ? indent : indent + 1
      let w = at + shift
      units[w++] = LINE_FEED
      for (let i = 0; i < indent; i++) units[w++] = code
      end = at
    }
    this.n += total
    // What the deeper open containers wrote moved with the text after the last edit.
    for (let d = level + 1; d <= this.depth; d++) this.opener[d] += total
    for (let j = to; j < this.sepCount; j++) seps[j] += total
    for (const child of this.tooWide) {
      child.start += total
      child.end += total
    }
  }

  /** Of a tentative container closing inside a tentative parent: remembered when it would not
   * fit on a line of its own, in case the parent breaks. */
  private keepIfTooWide(level: number): void {
    if (this.used - this.base[level] <= this.room[level]) return
    const room = this.room[level]
    this.tooWide.push({
      parent: level - 1, value: this.value[level] as object, level,
      prefix: this.layout.max - level * this.layout.unitWidth - room,
      start: this.opener[level], end: this.n,
    })
  }

  /** Forgets the children of a container that stays on one line. */
  private dropTooWide(level: number): void {
    const kept = this.tooWide
    while (kept.length > 0 && kept[kept.length - 1].parent >= level) kept.pop()
  }

  /** Writes the children of a container that breaks after all over lines of their own, in place
   * of their one-line text, the last first so the earlier ones stay where they are. */
  private breakTooWide(level: number): void {
    const mine = this.tooWide.filter((child) => child.parent === level)
    if (mine.length === 0) return
    this.tooWide.splice(0, this.tooWide.length, ...this.tooWide.filter((child) => child.parent !== level))
    for (let k = mine.length - 1; k >= 0; k--) {
      const child = mine[k]
      const text = new Writer(this.layout).write(child.value, child.level, child.prefix)
      const delta = text.length - (child.end - child.start)
      const units = this.reserve(Math.max(0, delta))
      units.copyWithin(child.end + delta, child.end, this.n)
      for (let i = 0; i < text.length; i++) {
        const c = text.charCodeAt(i)
        this.all |= c
        units[child.start + i] = c
      }
      this.n += delta
      const seps = this.seps
      for (let j = 0; j < this.sepCount; j++) if (seps[j] >= child.end) seps[j] += delta
      for (let d = level + 1; d <= this.depth; d++) this.opener[d] += delta
      for (const other of this.tooWide) {
        if (other.start >= child.end) {
          other.start += delta
          other.end += delta
        }
      }
    }
  }

  /** Writes ", " as a tentative container's separator, or ",", line break and indent. */
  private separate(level: number): void {
    if (this.outer >= 0) {
      this.seps[this.sepCount++] = this.n
      const units = this.reserve(2)
      units[this.n++] = COMMA
      units[this.n++] = SPACE
    } else {
      this.reserve(1)[this.n++] = COMMA
      this.putBreak(level + 1)
      this.flushIfFull()
    }
  }

  /** Writes the items of a packed array from `from` on. */
  private pack(a: readonly unknown[], from: number, level: number): void {
    const limit = this.layout.max - (level + 1) * this.layout.unitWidth - 1
    let line = this.line[level]
    for (let i = from; i < a.length; i++) {
      const whole = this.longText(a[i])
      if (whole !== null) {
        const width = whole.length
        if (line < 0) {
          line = width
        } else if (line + 2 + width > limit) {
          this.reserve(1)[this.n++] = COMMA
          this.putBreak(level + 1)
          line = width
        } else {
          this.put(', ')
          line += 2 + width
        }
        this.putWhole(whole)
        continue
      }
      const start = this.n
      // Written after a space, which turns into a line break when the item does not fit.
      if (line >= 0) {
        const units = this.reserve(2)
        units[this.n++] = COMMA
        units[this.n++] = SPACE
      }
      const at = this.n
      this.writeScalar(a[i])
      const width = this.n - at
      if (line < 0) {
        line = width
      } else if (line + 2 + width > limit) {
        this.lineBreakAt(start + 1, level + 1)
        line = width
      } else {
        line += 2 + width
      }
      this.flushIfFull()
    }
  }

  /** Turns the space at `at`, just written, into a line break and the indent of `level`. */
  private lineBreakAt(at: number, level: number): void {
    const indent = level * this.layout.unitLength
    const units = this.reserve(indent)
    moveRight(units, at + 1, this.n, indent)
    units[at] = LINE_FEED
    const code = this.layout.indentCode
    for (let i = 1; i <= indent; i++) units[at + i] = code
    this.n += indent
  }

  /** Starts the container `v` at `level`. An empty one is written whole and false is answered;
   * otherwise its walk is set up (an array opens at once, an object at its first member). */
  private enter(v: object, level: number, prefix: number): boolean {
    if (Array.isArray(v)) {
      const count = v.length
      if (count === 0) {
        this.put('[]')
        this.grow(2)
        return false
      }
      this.walkKeys[level] = null
      this.open(level, prefix, v, true)
      // Each item takes a character at least, and each separator two: when even that passes the
      // width, the containers that cannot fit are broken before anything is written to move.
      const least = 3 * count - 2
      if (this.outer >= 0 && this.used + least > this.limit) {
        this.used += least
        this.overflow()
        this.used -= least
      }
    } else {
      this.walkKeys[level] = undefined
      this.walkCount[level] = 0
      this.walkPrefix[level] = prefix
    }
    this.walkOf[level] = v
    this.walkNext[level] = 0
    return true
  }

  /** Writes a container and everything in it. The walk keeps its place in each open container by
   * level instead of in call frames, so a document nests as deep as memory allows. */
  private writeContainer(root: object, rootLevel: number, rootPrefix: number): void {
    if (!this.enter(root, rootLevel, rootPrefix)) return
    let level = rootLevel
    while (level >= rootLevel) {
      const keys = this.walkKeys[level]
      const child = keys === null ? this.arrayStep(level) : this.objectStep(level, keys)
      if (child >= 0) {
        // The child got a walk of its own: it goes on from there.
        level = child
        continue
      }
      if (keys === null || this.walkCount[level] > 0) this.close(level)
      else {
        this.put('{}')
        this.grow(2)
      }
      this.walkOf[level] = undefined
      level--
    }
  }

  /** Writes the array at `level` on from where its walk stopped, up to its end (answers -1) or to
   * an item that is a container with a walk of its own (answers that walk's level). */
  private arrayStep(level: number): number {
    const a = this.walkOf[level] as unknown[]
    const count = a.length
    for (let i = this.walkNext[level]; i < count; i++) {
      if (this.mode[level] === PACKED) {
        this.pack(a, i, level)
        break
      }
      const item = a[i]
      const kind = kindOf(item)
      if (kind === SCALAR) {
        const whole = this.longText(item)
        if (whole !== null) {
          // Counted before it is written, so the containers it breaks have less to move.
          this.grow(i > 0 && this.outer >= 0 ? 2 + whole.length : whole.length)
          if (this.mode[level] === PACKED) {
            this.pack(a, i, level)
            break
          }
          if (i > 0) this.separate(level)
          this.putWhole(whole)
          continue
        }
        const start = this.n
        if (i > 0) this.separate(level)
        const from = this.n
        this.writeScalar(item)
        // The separator and the item are counted together, so a packed array that breaks here
        // finds each of its separators followed by its item.
        this.grow(this.n - (this.outer >= 0 ? start : from))
      } else {
        if (i > 0) {
          this.separate(level)
          this.grow(2)
        }
        if (this.enter(item as object, level + 1, 0)) {
          this.walkNext[level] = i + 1
          return level + 1
        }
      }
    }
    return -1
  }

  /** The object counterpart of `arrayStep`. An object is read with for-in, the engine's fastest
   * way, until a member is a container with a walk of its own; only then are its keys listed, for
   * the walk to go on from. Object.keys lists what that for-in writes: the own enumerable members,
   * in the same order. */
  private objectStep(level: number, keys: string[] | undefined): number {
    const o = this.walkOf[level] as Record<string, unknown>
    if (keys === undefined) {
      // for-in reads members faster than Object.keys and a lookup each, and lists the same ones
      // here: own members come first, in the same order, and inherited ones only where the
      // prototype has any.
      const proto = Object.getPrototypeOf(o)
      const ownOnly = proto !== null && (proto !== Object.prototype || this.layout.inheritedEnumerables)
      let k = 0
      for (const key in o) {
        if (ownOnly && !Object.prototype.hasOwnProperty.call(o, key)) continue
        k++
        if (this.member(level, o, key)) {
          this.walkKeys[level] = Object.keys(o)
          this.walkNext[level] = k
          return level + 1
        }
      }
      return -1
    }
    for (let k = this.walkNext[level]; k < keys.length; k++) {
      if (this.member(level, o, keys[k])) {
        this.walkNext[level] = k + 1
        return level + 1
      }
    }
    return -1
  }

  /** Writes one member of the object at `level`; true when its value is a container whose walk
   * starts at the next level. */
  private member(level: number, o: Record<string, unknown>, key: string): boolean {
    const member = o[key]
    if (isOmitted(member)) return false
    const text = this.keyText(key)
    const start = this.n
    const first = this.walkCount[level] === 0
    if (first) this.open(level, this.walkPrefix[level], o, false)
    else this.separate(level)
    const from = this.n
    this.put(text)
    this.grow(this.n - (first ? from : this.outer >= 0 ? start : from))
    this.walkCount[level]++
    const kind = kindOf(member)
    if (kind !== SCALAR) return this.enter(member as object, level + 1, text.length)
    const whole = this.longText(member)
    if (whole !== null) {
      this.grow(whole.length)
      this.putWhole(whole)
    } else {
      const at = this.n
      this.writeScalar(member)
      this.grow(this.n - at)
    }
    return false
  }
}

/**
 * Writes `value` as JSON text, putting each container on one line when it fits the width and
 * packing arrays of scalars into full lines. Lossless numbers keep their own text; members whose
 * value is undefined are left out. The text has no final line break.
 */
export function smartFormat(value: unknown, options: SmartFormatOptions = {}): string {
  const stringify = options.stringify ?? JSON.stringify
  return new Writer({
    ...smartWidths(options),
    stringify,
    // Both known stringifiers write strings, booleans, null and finite numbers exactly as
    // JSON.stringify does, so those scalars skip the per-value call.
    jsonScalars: stringify === JSON.stringify || stringify === losslessStringify,
    keys: new Map(),
    inheritedEnumerables: prototypeHasEnumerables(),
  }).write(value, 0, 0)
}
