/* Times smartFormat on generated documents next to its peers measured in the same run. Ratios
 * are smartFormat's time over the peer's: below 1× means smartFormat is faster. smartFormat is
 * called as the program calls it: the "smart" layout of `layoutValue` with the document's parser.
 *
 * The first table is the one smartFormat is held to: native values (JSON.parse) against
 * JSON.stringify(value, null, 2), every size side by side. Each shape is first run once on a small
 * document so the code is compiled, then timed in rounds; a round times JSON.stringify and then
 * smartFormat at every width, each after a collection, so a change in the machine's load falls on
 * both. The best time of the rounds is shown and the ratio is of the best times.
 *
 * The second table, at the peer sizes only, puts smartFormat next to json-stringify-pretty-compact
 * at the same width (for native values) and, for lossless values (the lossless parser, numbers
 * kept as text), next to the indented layout the editor writes for them, lossless-json
 * stringify(value, null, 2), and json-stringify-pretty-compact with a replacer that turns each
 * lossless number into a plain number (it cannot keep them).
 * A formatter whose text would pass the engine's longest string prints "too long".
 *
 * Run through scripts/bench-web.sh. BENCH_SIZES_MB (default "10,100"), BENCH_PEER_SIZES_MB
 * (default "10", "0" for none), BENCH_SHAPES (default every shape), BENCH_WIDTHS (default
 * "20,80,400"), BENCH_ROUNDS (default 5 up to 10 MB, 3 above) and BENCH_PEER_ROUNDS (default 2)
 * narrow or widen the run. */
import { loadavg } from 'node:os'
import { isLosslessNumber, stringify as losslessStringify } from 'lossless-json'
import prettyCompact from 'json-stringify-pretty-compact'
import { layoutValue, LayoutTooLongError } from '../web/json/json-tools'
import { losslessParser, nativeParser, type JsonParser } from '../web/json/parsers'

const MB_CHARS = 1024 * 1024
const WARM_UP_MB = 1
const ROUNDS_UP_TO_10_MB = 5
const ROUNDS_ABOVE_10_MB = 3
const PEER_ROUNDS = 2

type Generator = (targetChars: number) => string

/** A tiny seeded generator so every run measures the same documents. */
function random(seed: number): () => number {
  let s = seed >>> 0
  return () => {
    s = (s + 0x6d2b79f5) >>> 0
    let t = s
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

const WORDS = ['alpha', 'beta', 'gamma', 'delta', 'ключ', 'значение', 'x', 'line\nbreak', 'quote"d', 'emoji 😀']

/** Joins generated pieces into one JSON array text of about `targetChars` characters. */
function arrayOf(targetChars: number, piece: (i: number) => string): string {
  const parts: string[] = []
  let size = 2
  for (let i = 0; size < targetChars; i++) {
    const p = piece(i)
    parts.push(p)
    size += p.length + 1
  }
  return '[' + parts.join(',') + ']'
}

const shapes: Record<string, Generator> = {
  'wide records': (target) => {
    const r = random(1)
    return arrayOf(target, (i) => JSON.stringify({
      id: i, name: WORDS[i % WORDS.length] + i, email: `user${i}@example.org`, active: r() < 0.5,
      score: Math.round(r() * 1e6) / 100, tags: [WORDS[i % 3], WORDS[(i + 1) % 7]],
      address: { city: WORDS[i % 5], zip: String(10000 + (i % 90000)) }, note: null,
    }).slice(0, -1) + `,"big":${12345678901234567000n + BigInt(i)}}`)
  },
  'deep nesting': (target) => {
    const r = random(2)
    const node = (depth: number): unknown => depth === 0
      ? [Math.round(r() * 1000), WORDS[depth % WORDS.length]]
      : { level: depth, items: [depth, depth * 2], child: node(depth - 1), flag: r() < 0.5 }
    // Deep enough that every width breaks the records over many levels; deeper, the indented
    // text of 100 MB would pass the engine's longest string.
    return arrayOf(target, () => JSON.stringify(node(16)))
  },
  'number arrays': (target) => {
    const r = random(3)
    return arrayOf(target, (i) => {
      const nums: string[] = []
      for (let k = 0; k < 100_000; k++) nums.push(i % 2 ? String(Math.round(r() * 1e9)) : (r() * 1000).toFixed(6))
      return '[' + nums.join(',') + ']'
    })
  },
  'long strings': (target) => {
    const r = random(4)
    return arrayOf(target, (i) => {
      const length = i % 50 === 0 ? 200_000 : 100 + Math.floor(r() * 5000)
      let text = ''
      while (text.length < length) text += WORDS[Math.floor(r() * WORDS.length)] + ' '
      return JSON.stringify({ id: i, title: WORDS[i % WORDS.length], body: text })
    })
  },
}

const gc = () => (globalThis as { gc?: () => void }).gc?.()

/** One run's time in ms, or NaN when the text would be longer than a string can be. */
function timeOnce(run: () => unknown): number {
  gc()
  try {
    const start = performance.now()
    const out = run()
    const took = performance.now() - start
    if (typeof out !== 'string' || out.length === 0) throw new Error('a formatter gave no text')
    return took
  } catch (err) {
    if (err instanceof RangeError || err instanceof LayoutTooLongError) return NaN
    throw err
  }
}

/** The best of the times measured so far for each formatter, NaN once one run gave up. */
class Best {
  private readonly ms = new Map<string, number>()
  add(name: string, took: number): void {
    const best = this.ms.get(name)
    this.ms.set(name, best === undefined || Number.isNaN(took) ? took : Number.isNaN(best) ? best : Math.min(best, took))
  }
  get(name: string): number {
    return this.ms.get(name) ?? NaN
  }
}

const numbersFrom = (setting: string | undefined, fallback: string) =>
  (setting ?? fallback).split(',').map(Number).filter((n) => n > 0)
const cell = (text: string, width: number) => text.padStart(width)
const ms = (n: number) => (Number.isNaN(n) ? 'too long' : n.toFixed(0))
const ratio = (a: number, b: number) => (Number.isNaN(a) || Number.isNaN(b) ? '-' : (a / b).toFixed(2) + '×')
const load = () => loadavg().map((n) => n.toFixed(2)).join(' ')
const plainNumbers = (_key: string, v: unknown) => (isLosslessNumber(v) ? Number(v.value) : v)

const indented = (value: unknown) => JSON.stringify(value, null, 2)
const smart = (value: unknown, width: number, parser: JsonParser = nativeParser) =>
  layoutValue(value, 'smart', parser, { indent: 2, smartWidth: width })

/** Runs every formatter of the first table once on a small document of the shape. */
function warmUp(generate: Generator, widths: number[]): void {
  const value: unknown = JSON.parse(generate(WARM_UP_MB * MB_CHARS))
  indented(value)
  for (const width of widths) smart(value, width)
}

/** The first table's times of one shape at one size: the best of `rounds` interleaved rounds. */
function measureAgainstStringify(text: string, widths: number[], rounds: number): Best {
  const value: unknown = JSON.parse(text)
  const best = new Best()
  for (let round = 0; round < rounds; round++) {
    best.add('indented', timeOnce(() => indented(value)))
    for (const width of widths) best.add(`smart ${width}`, timeOnce(() => smart(value, width)))
  }
  return best
}

/** The second table's rows of one shape at one size. */
function measurePeers(name: string, text: string, widths: number[], rounds: number): void {
  for (const kind of ['native', 'lossless'] as const) {
    const parser = kind === 'native' ? nativeParser : losslessParser
    const value = parser.parse(text)
    const replacer = kind === 'native' ? undefined : plainNumbers
    const best = new Best()
    // A fresh document after a collection: the first run would time the heap growing back.
    smart(value, widths[0], parser)
    for (let round = 0; round < rounds; round++) {
      if (kind === 'lossless') best.add('indented', timeOnce(() => losslessStringify(value, null, 2)))
      for (const width of widths) {
        best.add(`smart ${width}`, timeOnce(() => smart(value, width, parser)))
        best.add(`compact ${width}`, timeOnce(() => prettyCompact(value, { indent: 2, maxLength: width, replacer })))
      }
    }
    for (const width of widths) {
      const s = best.get(`smart ${width}`)
      const lossless = kind === 'lossless'
      console.log([
        name.padEnd(14), kind.padEnd(8), cell((text.length / MB_CHARS).toFixed(0), 4), cell(String(width), 6),
        cell(ms(s), 9), cell(lossless ? ms(best.get('indented')) : '', 12), cell(lossless ? ratio(s, best.get('indented')) : '', 10),
        cell(ms(best.get(`compact ${width}`)), 11), cell(ratio(s, best.get(`compact ${width}`)), 10),
      ].join(' '))
    }
  }
}

function main(): void {
  const sizes = numbersFrom(process.env.BENCH_SIZES_MB, '10,100')
  const peerSizes = numbersFrom(process.env.BENCH_PEER_SIZES_MB, '10')
  const widths = numbersFrom(process.env.BENCH_WIDTHS, '20,80,400')
  const only = process.env.BENCH_SHAPES?.split(',').map((s) => s.trim())
  const roundsFor = (mb: number) => Number(process.env.BENCH_ROUNDS) || (mb <= 10 ? ROUNDS_UP_TO_10_MB : ROUNDS_ABOVE_10_MB)
  const peerRounds = Number(process.env.BENCH_PEER_ROUNDS) || PEER_ROUNDS
  const chosen = Object.entries(shapes).filter(([name]) => !only || only.includes(name))
  const started = performance.now()
  console.log(`smartFormat benchmark (indent 2), load average ${load()} at the start`)
  console.log('smartFormat against JSON.stringify(value, null, 2) on native values; ratio = smart / stringify,')
  console.log(`best of ${sizes.map(roundsFor).join('/')} interleaved rounds at ${sizes.join('/')} MB`)
  console.log(['shape'.padEnd(14), cell('width', 6), ...sizes.flatMap((mb) => [
    cell(`${mb} MB: smart ms`, 16), cell('stringify ms', 13), cell('ratio', 7),
  ])].join(' '))
  for (const [name, generate] of chosen) {
    warmUp(generate, widths)
    const measured = sizes.map((mb) => measureAgainstStringify(generate(mb * MB_CHARS), widths, roundsFor(mb)))
    for (const width of widths) {
      console.log([name.padEnd(14), cell(String(width), 6), ...measured.flatMap((best) => {
        const s = best.get(`smart ${width}`)
        return [cell(ms(s), 16), cell(ms(best.get('indented')), 13), cell(ratio(s, best.get('indented')), 7)]
      })].join(' '))
    }
  }
  const seconds = () => ((performance.now() - started) / 1000).toFixed(0)
  console.log(`(${seconds()} s)`)
  if (peerSizes.length > 0) {
    console.log()
    console.log(`smartFormat next to its peers, best of ${peerRounds} round(s); ratios are smart / peer`)
    console.log('indented: lossless-json stringify(value, null, 2); compact: json-stringify-pretty-compact at the same width')
    console.log([
      'shape'.padEnd(14), 'values'.padEnd(8), cell('MB', 4), cell('width', 6), cell('smart ms', 9),
      cell('indented ms', 12), cell('smart/ind', 10), cell('compact ms', 11), cell('smart/cmp', 10),
    ].join(' '))
    for (const mb of peerSizes) {
      for (const [name, generate] of chosen) measurePeers(name, generate(mb * MB_CHARS), widths, peerRounds)
    }
  }
  console.log(`took ${seconds()} s, load average ${load()} at the end`)
}

main()
