/* Times jsonToXlsx and its peak memory next to SheetJS (json_to_sheet + write, deflated like
 * ours) and exceljs (addRows + writeBuffer) on the same rows of 10 mixed cells. Every writer runs
 * in a child process of its own, so that the peak resident size is that writer's alone; the
 * figure printed is the peak less the child's size before it built the rows. Ratios are ours over
 * the peer's: below 1 means ours is faster or smaller.
 *
 * Run through scripts/bench-web.sh. BENCH_XLSX_ROWS (default "10000,100000,500000") narrows it. */
import { execFileSync } from 'node:child_process'
import { createRequire } from 'node:module'
import { jsonToXlsx } from '../web/exchange/xlsx-writer'

const ROWS = (process.env.BENCH_XLSX_ROWS ?? '10000,100000,500000').split(',').map(Number)
const WRITERS = ['velmor', 'sheetjs', 'exceljs'] as const
type Writer = (typeof WRITERS)[number]
const MB = 1024 * 1024
// The peers are loaded from the project's node_modules, not bundled into this file.
const load = createRequire(process.cwd() + '/package.json')

const CITIES = ['Москва', 'Omsk', 'Berlin', 'Lisboa', 'Tōkyō']

function makeRows(count: number): Record<string, unknown>[] {
  const rows = new Array(count)
  for (let i = 0; i < count; i++) {
    rows[i] = {
      id: i, name: 'user ' + i, email: `user${i}@example.org`, city: CITIES[i % CITIES.length], score: (i * 7919 % 100000) / 100,
      active: i % 3 === 0, count: i % 1000, note: i % 10 === 0 ? null : 'note & <' + (i % 50) + '>', code: 'C-' + (i % 97), ratio: i / 7,
    }
  }
  return rows
}

async function write(writer: Writer, rows: Record<string, unknown>[]): Promise<number> {
  if (writer === 'velmor') return jsonToXlsx(rows).data.length
  if (writer === 'sheetjs') {
    const XLSX = load('xlsx')
    const book = XLSX.utils.book_new()
    XLSX.utils.book_append_sheet(book, XLSX.utils.json_to_sheet(rows), 'Data')
    return (XLSX.write(book, { type: 'array', bookType: 'xlsx', compression: true }) as ArrayBuffer).byteLength
  }
  const ExcelJS = load('exceljs')
  const book = new ExcelJS.Workbook()
  const sheet = book.addWorksheet('Data')
  sheet.columns = Object.keys(rows[0]).map((key) => ({ header: key, key }))
  sheet.addRows(rows)
  return ((await book.xlsx.writeBuffer()) as ArrayBuffer).byteLength
}

/** One measurement, in this process: the child's side. */
async function child(writer: Writer, count: number): Promise<void> {
  const rows = makeRows(count)
  ;(globalThis as { gc?: () => void }).gc?.()
  const before = process.memoryUsage().rss
  const start = performance.now()
  const bytes = await write(writer, rows)
  const ms = performance.now() - start
  const peak = process.resourceUsage().maxRSS * 1024
  console.log(JSON.stringify({ ms, peakMb: Math.max(0, peak - before) / MB, bytes }))
}

function measure(writer: Writer, count: number): { ms: number; peakMb: number; bytes: number } | string {
  try {
    const out = execFileSync(process.execPath, [...process.execArgv, process.argv[1], 'child', writer, String(count)], { encoding: 'utf8' })
    return JSON.parse(out.trim().split('\n').pop()!)
  } catch (err) {
    return 'failed: ' + String((err as Error).message).split('\n')[0]
  }
}

async function main(): Promise<void> {
  if (process.argv[2] === 'child') return child(process.argv[3] as Writer, Number(process.argv[4]))
  for (const count of ROWS) {
    const results = new Map(WRITERS.map((w) => [w, measure(w, count)]))
    const ours = results.get('velmor')
    console.log(`${count} rows × 10 cells`)
    for (const [writer, r] of results) {
      if (typeof r === 'string') {
        console.log(`  ${writer.padEnd(8)} ${r}`)
        continue
      }
      const ratio = typeof ours === 'object' && writer !== 'velmor'
        ? `  time ×${(ours.ms / r.ms).toFixed(2)}, memory ×${(ours.peakMb / r.peakMb).toFixed(2)}`
        : ''
      console.log(`  ${writer.padEnd(8)} ${r.ms.toFixed(0).padStart(7)} ms  peak +${r.peakMb.toFixed(0).padStart(5)} MB  ${(r.bytes / MB).toFixed(1)} MB file${ratio}`)
    }
  }
}

await main()
