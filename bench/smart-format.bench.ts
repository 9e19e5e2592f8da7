/* Times smartFormat on generated documents next to its peers measured in the same run. Ratios
 * are smartFormat's time over the peer's: below 1 means smartFormat is faster.
 *
 * Native values (JSON.parse): JSON.stringify(value, null, 2) and json-stringify-pretty-compact.
 * Lossless values (lossless-json parse, numbers kept as text): the indented layout the editor
 * writes for them, lossless-json stringify(value, null, 2), and json-stringify-pretty-compact
 * with a replacer that turns each lossless number into a plain number (it cannot keep them).
 * A peer whose text would pass the engine's longest string prints "too long".
 *
 * Run through scripts/bench-web.sh. BENCH_SIZES_MB (default "10,100") and BENCH_SHAPES (default
 * every shape) narrow the run. */
import { isLosslessNumber, parse as losslessParse, stringify as losslessStringify } from 'lossless-json'
import prettyCompact from 'json-stringify-pretty-compact'
import { smartFormat } from '../web/panels/smart-format'

const MB_CHARS = 1024 * 1024
const WIDTHS = [20, 80, 400]
// Small documents are timed several times and the best run is kept; large ones once.
const REPEATS_UP_TO_10_MB = 3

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

/** The best time of `repeats` runs, or NaN when the text would be longer than a string can be. */
function timeMs(repeats: number, run: () => unknown): number {
  try {
    return timeRuns(repeats, run)
  } catch (err) {
    if (err instanceof RangeError) return NaN
    throw err
  }
}

function timeRuns(repeats: number, run: () => unknown): number {
  let best = Infinity
  for (let i = 0; i < repeats; i++) {
    const gc = (globalThis as { gc?: () => void }).gc
    gc?.()
    const start = performance.now()
    const out = run()
    const took = performance.now() - start
    if (typeof out !== 'string' || out.length === 0) throw new Error('a formatter gave no text')
    best = Math.min(best, took)
  }
  return best
}

const cell = (text: string, width: number) => text.padStart(width)
const ms = (n: number) => (Number.isNaN(n) ? 'too long' : n.toFixed(0))
const ratio = (a: number, b: number) => (Number.isNaN(a) || Number.isNaN(b) ? '-' : (a / b).toFixed(2) + '×')

const plainNumbers = (_key: string, v: unknown) => (isLosslessNumber(v) ? Number(v.value) : v)

function header(): void {
  console.log([
    'shape'.padEnd(14), 'values'.padEnd(8), cell('MB', 4), cell('width', 6), cell('smart ms', 9),
    cell('indented ms', 12), cell('smart/ind', 10), cell('compact ms', 11), cell('smart/cmp', 10),
  ].join(' '))
}

function main(): void {
  const sizes = (process.env.BENCH_SIZES_MB ?? '10,100').split(',').map(Number).filter((n) => n > 0)
  const only = process.env.BENCH_SHAPES?.split(',').map((s) => s.trim())
  console.log('smartFormat benchmark (indent 2); ratios are smartFormat time / peer time, below 1× is faster')
  console.log('indented: JSON.stringify(value, null, 2) for native values, lossless-json stringify(value, null, 2)')
  console.log('          for lossless ones; compact: json-stringify-pretty-compact at the same width')
  header()
  for (const size of sizes) {
    for (const [name, generate] of Object.entries(shapes)) {
      if (only && !only.includes(name)) continue
      const text = generate(size * MB_CHARS)
      const repeats = size <= 10 ? REPEATS_UP_TO_10_MB : 1
      for (const kind of ['native', 'lossless'] as const) {
        let value: unknown = kind === 'native' ? JSON.parse(text) : losslessParse(text)
        const stringify = kind === 'native' ? JSON.stringify : losslessStringify
        const indented = timeMs(repeats, () => kind === 'native' ? JSON.stringify(value, null, 2) : losslessStringify(value, null, 2))
        const replacer = kind === 'native' ? undefined : plainNumbers
        for (const width of WIDTHS) {
          const smart = timeMs(repeats, () => smartFormat(value, { indent: 2, maxLineLength: width, stringify }))
          const compact = timeMs(repeats, () => prettyCompact(value, { indent: 2, maxLength: width, replacer }))
          console.log([
            name.padEnd(14), kind.padEnd(8), cell((text.length / MB_CHARS).toFixed(0), 4), cell(String(width), 6),
            cell(ms(smart), 9), cell(ms(indented), 12), cell(ratio(smart, indented), 10), cell(ms(compact), 11),
            cell(ratio(smart, compact), 10),
          ].join(' '))
        }
        value = undefined
      }
    }
  }
}

main()
