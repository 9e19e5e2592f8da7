/** A valid document's text laid out again, indented or compact, without reading it into a value.
 *
 * Writing a parsed value walks it and builds the text from millions of small strings, which the
 * engine flattens again when the text is first read. A text that is valid JSON can instead be laid
 * out by copying its tokens between new whitespace: relayout.c does that in WebAssembly, on the
 * text's UTF-8, and hands back one flat string. The result is exactly what the lossless parser's
 * stringify writes for the value it reads from the text; where the two could differ, nothing is
 * written here and the caller writes the value. */
import { LosslessNumber } from 'lossless-json'
import wasmUrl from './relayout.wasm?url&inline'
import type { SmartWidths } from './smart-format'
import { gapOf } from './safe-stringify'

interface RelayoutExports {
  memory: WebAssembly.Memory
  __heap_base: WebAssembly.Global
  relayout_start(): void
  relayout(input: number, n: number, gap: number, gapLength: number, stack: number, out: number, room: number,
    pause: number): number
  relayout_keys(): number
  relayout_wide(): number
  utf16_offsets(input: number, n: number, numbers: number, count: number): void
  numbers_start(): void
  numbers_scan(input: number, n: number, numbers: number, pause: number): number
  numbers_lookalike(): number
  same_bytes(a: number, b: number, n: number): number
  replacement_in(input: number, n: number, from: number, to: number): number
  nests_start(): void
  nests_deeper(input: number, n: number, limit: number, pause: number): number
  smart_start(): void
  smart_measure(input: number, n: number, frames: number, lengths: number, flags: number, pause: number): number
  smart_write(input: number, n: number, unit: number, unitCount: number, unitWidth: number, max: number, frames: number,
    lengths: number, flags: number, out: number, room: number, pause: number): number
}

const WASM_PAGE_BYTES = 65536
/** The module's answer when it stops before the end, to be called again. */
const PAUSED = -4
/** Each call lays out this many bytes of the text: the engine runs a function's optimized code
 * from its next call on, so one long call would run unoptimized throughout. */
const PAUSE_BYTES = 1 << 20
/** The output's first room: most layouts of a document fit twice its size. */
const ROOM_PER_INPUT_BYTE = 2
const ROOM_SLACK_BYTES = 1 << 16
/** Bytes the module's short copies may write past the output's room. */
const OVERRUN_BYTES = 8

// A surrogate half without its partner cannot be written as UTF-8, and a value's stringify
// escapes it: such a text is written from its value.
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/

let compiled: WebAssembly.Module | null | undefined

/** The compiled module, or null where the engine runs no WebAssembly. */
function relayoutModule(): WebAssembly.Module | null {
  if (compiled === undefined) {
    try {
      const base64 = wasmUrl.slice(wasmUrl.indexOf(',') + 1)
      compiled = new WebAssembly.Module(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)))
    } catch {
      compiled = null
    }
  }
  return compiled
}

/** Grows the memory to hold `bytes`; false when it cannot. */
function reserve(memory: WebAssembly.Memory, bytes: number): boolean {
  const missing = bytes - memory.buffer.byteLength
  if (missing <= 0) return true
  try {
    memory.grow(Math.ceil(missing / WASM_PAGE_BYTES))
    return true
  } catch {
    return false
  }
}

/** The text's UTF-8 in the memory from `at`: its length in bytes, or -1 when it does not fit. */
function encodeInto(memory: WebAssembly.Memory, at: number, text: string): number {
  const encoder = new TextEncoder()
  let read = 0
  let written = 0
  // Most documents are mostly ASCII: room for one byte a character first, more as needed.
  let room = text.length + 16
  for (;;) {
    if (!reserve(memory, at + room)) return -1
    const part = read === 0 ? text : text.slice(read)
    const r = encoder.encodeInto(part, new Uint8Array(memory.buffer, at + written, room - written))
    read += r.read
    written += r.written
    if (read >= text.length) return written
    room = written + (text.length - read) * 3 + 16
  }
}

/** What a parser needs to write a value from the text it was read from. */
interface LayoutParser {
  stringify(value: unknown, replacer?: null, indent?: number | string): string | undefined
  readonly relayout?: (text: string, gap: string, value: unknown) => string | undefined
}

/** Whether `value` is an array or an object: a document the layouts write from its text. */
export function isContainer(value: unknown): value is object {
  return typeof value === 'object' && value !== null && !(value instanceof LosslessNumber)
}

/** `parser.stringify(value, null, indent)`; laid out from `source`, the text `value` was read
 * from, where the parser can. */
export function stringifyFrom(parser: LayoutParser, value: unknown, indent: number | string | undefined, source: string | undefined): string | undefined {
  if (source !== undefined && parser.relayout && isContainer(value)) {
    const text = parser.relayout(source, gapOf(indent), value)
    if (text !== undefined) return text
  }
  return parser.stringify(value, null, indent)
}

// Values read from a text that spells each of their objects' keys once: a layout of that text
// needs no count of the value's keys to know it has them all.
const keysSpelledOnce = new WeakSet<object>()

/** Notes that `value` was read from a text whose objects spell each key once. */
export function noteKeysSpelledOnce(value: object): void {
  keysSpelledOnce.add(value)
}

/** The number of own keys of all objects in a value, walked without recursion. */
export function countedKeys(value: unknown): number {
  let count = 0
  const stack: unknown[] = [value]
  while (stack.length) {
    const v = stack.pop()
    if (typeof v !== 'object' || v === null || v instanceof LosslessNumber) continue
    if (Array.isArray(v)) {
      for (let k = 0; k < v.length; k++) {
        const item: unknown = v[k]
        if (typeof item === 'object' && item !== null) stack.push(item)
      }
      continue
    }
    const keys = Object.keys(v)
    count += keys.length
    for (let k = 0; k < keys.length; k++) {
      const item = (v as Record<string, unknown>)[keys[k]]
      if (typeof item === 'object' && item !== null) stack.push(item)
    }
  }
  return count
}

/** Calls `step` with the text offset to pause at, further each time, until it answers anything but
 * "paused". */
function inSteps(step: (pause: number) => number): number {
  for (let pause = PAUSE_BYTES; ; pause += PAUSE_BYTES) {
    const answer = step(pause)
    if (answer !== PAUSED) return answer
  }
}

/** Whether the value's objects hold every key the text spells (`spelled`): an object that repeats a
 * key in the text holds it once. */
export function holdsEveryKey(value: unknown, spelled: number): boolean {
  return (typeof value === 'object' && value !== null && keysSpelledOnce.has(value)) || spelled === countedKeys(value)
}

/** A text read by the module: its instance, where its UTF-8 and the output lie, and what it found. */
interface Layout extends Loaded {
  out: number
  /** The output's length in bytes. */
  length: number
}

/** An instance of the module holding `bytes` bytes from `input` on: the UTF-8 of `text`. */
interface Loaded {
  wasm: RelayoutExports
  /** Undefined for a file's bytes, handed over as they are. */
  text: string | undefined
  input: number
  bytes: number
}

/** How long the instance of the last call is kept for the next one. */
const HOLD_MS = 30_000
/** More bytes than this are read by an instance of their own, let go (memory and all) after the
 * call. */
const HOLD_MAX_BYTES = 1 << 27

// The instance of the last call, with the text its memory still holds: the next call on that text
// (a tool on a document just read, the worker's layout after its numbers) does not encode it
// again, and a call on another text (or file: see `bytesNestDeeper`) writes to memory the system
// has already given the instance, where a fresh instance's memory costs a fault for each page it
// touches (10-15 ms for 10 MB; 50 MB of a file copied in 29-36 ms, against 8-10).
let held: Loaded | undefined
let heldUntil: ReturnType<typeof setTimeout> | undefined

/** An instance holding the text's UTF-8: the held one where it can serve, else a fresh one;
 * undefined where the module cannot read the text. The instance is the caller's until it hands it
 * back with `hold`. */
function loaded(text: string): Loaded | undefined {
  const module = relayoutModule()
  if (!module) return undefined
  const reused = takeHeld()
  if (reused && reused.text === text) return reused
  const text8 = encodedIn(reused?.wasm ?? freshInstance(module), text)
  if (!text8) return undefined
  if (!holdsLoneSurrogate(text8)) return text8
  hold({ ...text8, text: undefined })
  return undefined
}

/** The instance with the text's UTF-8 written to its memory; undefined when it does not fit. */
function encodedIn(wasm: RelayoutExports, text: string): Loaded | undefined {
  const input = Number(wasm.__heap_base.value)
  const bytes = encodeInto(wasm.memory, input, text)
  return bytes < 0 ? undefined : { wasm, text, input, bytes }
}

/** Whether the text has a surrogate half without its partner. The encoder wrote U+FFFD for it, and
 * only a text with that character among its bytes is searched: a text's UTF-8 is read far faster
 * than its characters, and an ASCII one (as many bytes as characters) not at all. */
function holdsLoneSurrogate({ wasm, text, input, bytes }: Loaded): boolean {
  if (text === undefined || bytes === text.length) return false
  for (let from = 0; from < bytes; from += PAUSE_BYTES) {
    if (wasm.replacement_in(input, bytes, from, from + PAUSE_BYTES)) return LONE_SURROGATE.test(text)
  }
  return false
}

/** From this many bytes on, a text whose numbers the module finds has the layouts readied after it
 * (see `readyLayouts`): a tool on a large document read is likely next. */
const READY_FROM_BYTES = 1 << 20

let layoutsReadied = false

/** Has the engine compile the layouts fully, once, when the page is next idle after a large text
 * was read: a function's first call runs the engine's first tier until its optimized code is
 * ready, which cost the first layout of a 10 MB document 6-8 ms in Chromium and 11-13 in WebKit.
 * Each layout lays out a text of 50 KB (2 ms in Chromium, 7 in WebKit), in an instance of its own:
 * the held one keeps its text. */
function readyLayoutsSoon(): void {
  if (layoutsReadied) return
  layoutsReadied = true
  const run = () => readyLayouts()
  // Where the engine tells no idle time (WebKit), after the frame that shows what was read.
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run)
  else if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(run, 0))
  else setTimeout(run, 0)
}

/** A text in which the layouts meet each kind of token and of container. */
function readyText(): string {
  return JSON.stringify(Array.from({ length: 500 }, (_, i) => ({
    id: i, name: `n\u00e9 "${i}"\n`, at: [i, i / 7, -i * 1e21, true, false, null], more: i % 3 ? {} : { list: [[i], []] },
  })))
}

const READY_WIDTHS: SmartWidths = { indentCode: 32, unitLength: 2, unitWidth: 2, max: 80 }

/** Lays out a small text in each layout (see `readyLayoutsSoon`). */
export function readyLayouts(): void {
  const module = relayoutModule()
  const text = readyText()
  const text8 = module && encodedIn(freshInstance(module), text)
  if (!text8) return
  layoutOf(text, text8, '  ', anyKeys)
  smartLayoutOf(text8, READY_WIDTHS, anyKeys)
}

/** The held instance, now the caller's (see `loaded`), if there is one. */
function takeHeld(): Loaded | undefined {
  const taken = held
  held = undefined
  return taken
}

function freshInstance(module: WebAssembly.Module): RelayoutExports {
  return new WebAssembly.Instance(module, {}).exports as unknown as RelayoutExports
}

/** Keeps the instance of a call that is done for the next one, unless the caller holds a view of
 * its memory that must stay as it is (see `withUtf8`). */
function hold(done: Loaded): void {
  if (keeping || done.bytes > HOLD_MAX_BYTES) return
  held = done
  clearTimeout(heldUntil)
  heldUntil = setTimeout(() => {
    held = undefined
  }, HOLD_MS)
}

/** `read` of an instance holding the text's UTF-8 (undefined where the module cannot read the
 * text). The instance is kept for the next call afterwards, unless `read` handed out a view of its
 * memory that must stay as it is (see `withUtf8`); a view that `read` answers is valid until the
 * next call into the module. */
function onText<T>(text: string, read: (text8: Loaded) => T | undefined): T | undefined {
  const text8 = loaded(text)
  if (!text8) return undefined
  const answer = read(text8)
  hold(text8)
  return answer
}

/** Runs the module on `text` with the indent unit `gap` (with more room for the output when the
 * first was short). Undefined where the module does not lay the text out (see `relayoutText`) or
 * its memory cannot grow. */
function runLayout(text8: Loaded, gap: string): Layout | undefined {
  const { wasm, input, bytes: n } = text8
  const memory = wasm.memory
  const gapAt = input + n
  const gapBytes = new TextEncoder().encode(gap)
  // A byte for each level of nesting.
  const stack = gapAt + gapBytes.length
  const out = stack + n
  let room = n * ROOM_PER_INPUT_BYTE + ROOM_SLACK_BYTES
  for (;;) {
    if (!reserve(memory, out + room + OVERRUN_BYTES)) return undefined
    new Uint8Array(memory.buffer, gapAt, gapBytes.length).set(gapBytes)
    wasm.relayout_start()
    const length = inSteps((pause) => wasm.relayout(input, n, gapAt, gapBytes.length, stack, out, room, pause))
    // Below zero: a key that spells an array index, a text that is not JSON after all, or a result
    // beyond the memory's addresses.
    if (length < 0) return undefined
    if (length <= room) return { ...text8, out, length }
    room = length
  }
}

/** A text laid out by the module, and the number of object keys the text it was laid out from
 * spells (see `holdsEveryKey`). */
export interface LaidOut {
  text: string
  keys: number
}

const anyKeys = (): boolean => true

/**
 * `text`, valid JSON, in JSON.stringify's layout with the indent unit `gap` ("" for compact): its
 * numbers as they stand, its strings as the engine writes them. Undefined where the module does
 * not write it, or where `keysOk` refuses the number of keys the text spells: an object key that
 * spells an array index, a surrogate half without its partner, an engine without WebAssembly, or
 * a result too long for its memory.
 */
export function textLayout(text: string, gap: string, keysOk: (keys: number) => boolean = anyKeys): LaidOut | undefined {
  return onText(text, (text8) => layoutOf(text, text8, gap, keysOk))
}

function layoutOf(text: string, text8: Loaded, gap: string, keysOk: (keys: number) => boolean): LaidOut | undefined {
  const layout = runLayout(text8, gap)
  if (!layout) return undefined
  const keys = layout.wasm.relayout_keys()
  if (!keysOk(keys)) return undefined
  // A text already in the layout (a compact document compacted, say) is its own result.
  if (layout.length === layout.bytes && layout.wasm.same_bytes(layout.input, layout.out, layout.bytes)) {
    keepUtf8(text, layout.wasm.memory, layout.input, layout.bytes)
    return { text, keys }
  }
  const out = decoded(text8, layout.out, layout.length)
  if (out === undefined) return undefined
  keepUtf8(out, layout.wasm.memory, layout.out, layout.length)
  return { text: out, keys }
}

/**
 * The text of `value` in JSON.stringify's layout with the indent unit `gap`, laid out from `text`,
 * the valid JSON that `value` was read from (see `textLayout`). Undefined also where the text
 * repeats a key in an object: the value then holds fewer keys than the text spells.
 */
export function relayoutText(text: string, gap: string, value: unknown): string | undefined {
  return textLayout(text, gap, (keys) => holdsEveryKey(value, keys))?.text
}

/** The text of `length` bytes of UTF-8 at `at`, the output of the layout just made of `text8`;
 * undefined when it is longer than the engine's longest string (the caller's write of the value
 * meets the same limit and says so). */
function decoded(text8: Loaded, at: number, length: number): string | undefined {
  const { wasm, text, bytes } = text8
  // The layout of a text of ASCII is ASCII unless an escape became a wider character. ASCII read as
  // windows-1252 is the same characters, and WebKit reads it so faster (22 MB in 11-12 ms, against
  // 15-24 as UTF-8).
  const ascii = bytes === text?.length && !wasm.relayout_wide()
  try {
    return new TextDecoder(ascii ? 'windows-1252' : 'utf-8').decode(new Uint8Array(wasm.memory.buffer, at, length))
  } catch {
    return undefined
  }
}

// While `withUtf8` runs, the UTF-8 of the last text the module wrote is kept: a caller that sends
// the text on as bytes (a file written by the host) need not encode it once more. The bytes are
// a view of the memory of the module's instance, which no call uses again: not a copy.
let keeping = false
let keptUtf8: { text: string; bytes: Uint8Array } | undefined

function keepUtf8(text: string, memory: WebAssembly.Memory, at: number, length: number): void {
  if (keeping) keptUtf8 = { text, bytes: new Uint8Array(memory.buffer, at, length) }
}

/** Runs `write` and answers the text it answers, with that text's UTF-8 where the layout module
 * wrote it (else undefined: encode it then). */
export function withUtf8(write: () => string): { text: string; utf8?: Uint8Array } {
  keeping = true
  keptUtf8 = undefined
  try {
    const text = write()
    // What `write` kept (the compiler cannot see that it assigns the variable).
    const kept = keptUtf8 as { text: string; bytes: Uint8Array } | undefined
    return { text, utf8: kept?.text === text ? kept.bytes : undefined }
  } finally {
    keeping = false
    keptUtf8 = undefined
  }
}

/** Bytes a frame of the smart layout's passes takes in the module's memory. */
const SMART_FRAME_BYTES = 32

/**
 * `text`, valid JSON, in `smartFormat`'s layout, with its numbers as they stand: undefined where
 * `textLayout` would answer undefined.
 */
export function smartTextLayout(text: string, layout: SmartWidths, keysOk: (keys: number) => boolean = anyKeys): LaidOut | undefined {
  return onText(text, (text8) => smartLayoutOf(text8, layout, keysOk))
}

function smartLayoutOf(text8: Loaded, layout: SmartWidths, keysOk: (keys: number) => boolean): LaidOut | undefined {
  const { wasm, input, bytes: n } = text8
  const memory = wasm.memory
  // A frame for each level of nesting, a length and a flag for each container: a text of n bytes
  // has fewer than n / 2 + 1 of either.
  const slots = Math.floor(n / 2) + 2
  const frames = (input + n + 7) & ~7
  const lengths = frames + slots * SMART_FRAME_BYTES
  const flags = lengths + 4 * slots
  const out = flags + slots
  if (!reserve(memory, out)) return undefined
  wasm.smart_start()
  const containers = inSteps((pause) => wasm.smart_measure(input, n, frames, lengths, flags, pause))
  const keys = wasm.relayout_keys()
  if (containers < 0 || !keysOk(keys)) return undefined
  // Widths beyond the module's whole numbers are as good as none, and a fraction rounds down.
  const max = Math.max(-(2 ** 31), Math.min(2 ** 31 - 1, Math.floor(layout.max)))
  let room = n * ROOM_PER_INPUT_BYTE + ROOM_SLACK_BYTES
  for (;;) {
    if (!reserve(memory, out + room + OVERRUN_BYTES)) return undefined
    wasm.smart_start()
    const length = inSteps((pause) => wasm.smart_write(input, n, layout.indentCode, layout.unitLength, layout.unitWidth, max,
      frames, lengths, flags, out, room, pause))
    if (length < 0) return undefined
    if (length <= room) {
      const laidOut = decoded(text8, out, length)
      if (laidOut === undefined) return undefined
      keepUtf8(laidOut, memory, out, length)
      return { text: laidOut, keys }
    }
    room = length
  }
}

/** `smartFormat`'s text of `value`, laid out from `text`, the valid JSON it was read from (see
 * `smartTextLayout` and `relayoutText`). */
export function smartLayoutText(text: string, layout: SmartWidths, value: unknown): string | undefined {
  return smartTextLayout(text, layout, (keys) => holdsEveryKey(value, keys))?.text
}

/** Where the numbers of a valid JSON text stand, in its order: `at` holds each one's offset and
 * length in the text's code units, two entries each; `keys` is the number of object keys the text
 * spells; `lookalike` whether the text may spell the key "isLosslessNumber" (it has that key or a
 * \u escape). */
export interface NumbersFound {
  at: Uint32Array
  keys: number
  lookalike: boolean
}

/** The numbers of a valid JSON text (see `NumbersFound`; `at` is a view of the module's memory,
 * valid until the next call into the module).
 * Undefined where an object key spells an array index (the engine lists those first, so a value's
 * order is not the text's) or the module cannot read the text. */
export function numbersOf(text: string): NumbersFound | undefined {
  return onText(text, ({ wasm, input, bytes }) => {
    // Two words for each number: a text of n bytes has fewer than n / 2 + 1.
    const numbers = (input + bytes + 3) & ~3
    if (!reserve(wasm.memory, numbers + 4 * bytes + 8)) return undefined
    wasm.numbers_start()
    const count = inSteps((pause) => wasm.numbers_scan(input, bytes, numbers, pause))
    if (count < 0) return undefined
    // Only a text beyond ASCII has offsets in bytes that are not its offsets in code units.
    if (bytes !== text.length) wasm.utf16_offsets(input, bytes, numbers, count)
    if (bytes >= READY_FROM_BYTES) readyLayoutsSoon()
    return {
      at: new Uint32Array(wasm.memory.buffer, numbers, 2 * count), keys: wasm.relayout_keys(),
      lookalike: wasm.numbers_lookalike() !== 0,
    }
  })
}

/** Whether the UTF-8 bytes of a text open more than `limit` containers at once (see
 * `bytesNestDeeperThan` in depth.ts), read by the module; undefined where it cannot read them. */
export function bytesNestDeeper(bytes: Uint8Array, limit: number): boolean | undefined {
  const module = relayoutModule()
  if (!module) return undefined
  const wasm = takeHeld()?.wasm ?? freshInstance(module)
  const input = Number(wasm.__heap_base.value)
  if (!reserve(wasm.memory, input + bytes.length)) return undefined
  new Uint8Array(wasm.memory.buffer, input, bytes.length).set(bytes)
  // Deeper than the module's whole numbers is as deep as no text is.
  const within = Math.max(-1, Math.min(2 ** 31 - 1, Math.floor(limit)))
  wasm.nests_start()
  const deeper = inSteps((pause) => wasm.nests_deeper(input, bytes.length, within, pause)) === 1
  hold({ wasm, text: undefined, input, bytes: bytes.length })
  return deeper
}
