/* Times the CSV import (parseCsv: typed values, nested names, records from own keys) and export
 * (rowsToCsv: own-key columns, quoting with any delimiter) next to csv42's own csv2json and
 * json2csv and papaparse (parse with header and dynamic typing, unparse) on the same tables.
 * Ratios are ours over the peer's: below 1 means ours is faster.
 *
 * Run through scripts/bench-web.sh. BENCH_CSV_MB (default "10,50") narrows it. */
import { createRequire } from 'node:module'
import { csv2json, json2csv } from 'csv42'
import { parseCsv } from '../web/exchange/csv-import'
import { rowsToCsv } from '../web/exchange/csv-export'
import { flattenPredicate } from '../web/exchange/paths'

const SIZES_MB = (process.env.BENCH_CSV_MB ?? '10,50').split(',').map(Number)
const MB = 1024 * 1024
const REPEATS = 3
const load = createRequire(process.cwd() + '/package.json')
const Papa = load('papaparse') as typeof import('papaparse')

const CITIES = ['Москва', 'Omsk', 'Berlin', 'Lisboa', 'Tōkyō']

function rowsOf(targetChars: number): Record<string, unknown>[] {
  const rows: Record<string, unknown>[] = []
  let size = 0
  for (let i = 0; size < targetChars; i++) {
    const row = {
      id: i, name: 'user ' + i, email: `user${i}@example.org`, address: { city: CITIES[i % CITIES.length], zip: String(10000 + (i % 90000)) },
      score: (i * 7919 % 100000) / 100, active: i % 3 === 0, note: i % 10 === 0 ? null : `say "hi", ${i}`, code: 'C-' + (i % 97),
    }
    rows.push(row)
    size += 88
  }
  return rows
}

/** The best of a few runs, in milliseconds. */
function time(run: () => unknown): number {
  let best = Infinity
  for (let i = 0; i < REPEATS; i++) {
    ;(globalThis as { gc?: () => void }).gc?.()
    const start = performance.now()
    run()
    best = Math.min(best, performance.now() - start)
  }
  return best
}

function report(what: string, chars: number, results: [string, number][]): void {
  const ours = results[0][1]
  console.log(what)
  for (const [name, ms] of results) {
    const speed = chars / MB / (ms / 1000)
    const ratio = name === results[0][0] ? '' : `  ×${(ours / ms).toFixed(2)}`
    console.log(`  ${name.padEnd(12)} ${ms.toFixed(0).padStart(6)} ms  ${speed.toFixed(1).padStart(6)} MB/s${ratio}`)
  }
}

for (const mb of SIZES_MB) {
  const rows = rowsOf(mb * MB)
  const csv = json2csv(rows, { delimiter: ',' })
  const flat = csv2json(csv, { nested: false })
  report(`import ${(csv.length / MB).toFixed(0)} MB (${rows.length} rows)`, csv.length, [
    ['velmor', time(() => parseCsv(csv, { header: true, delimiter: ',', nested: true, types: true }))],
    ['csv42', time(() => csv2json(csv, { delimiter: ',', nested: true }))],
    ['papaparse', time(() => Papa.parse(csv, { header: true, dynamicTyping: true }))],
  ])
  report(`export ${(csv.length / MB).toFixed(0)} MB (${rows.length} rows)`, csv.length, [
    ['velmor', time(() => rowsToCsv(rows, { header: true, delimiter: ',', flatten: flattenPredicate() }))],
    ['csv42', time(() => json2csv(rows, { delimiter: ',' }))],
    ['papaparse', time(() => Papa.unparse(flat as object[], { newline: '\r\n' }))],
  ])
}
