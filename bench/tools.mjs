// Every tool on a large document, in headless Chromium on the built interface, next to JSON.parse
// of the same text in the same page (the median of five): each row opens the document through
// the page's chooser in a fresh page, prepares the state the row starts from, and times what the
// user does (a key, a click) until the first frame that shows the result, with the longest task
// in that time and in the 1.5 s after it (the autosave that follows an edit). The in-page half is
// bench/tools-probe.js, which the host's benchmark shares. Under each tool row that ends in a view,
// the copy to the neighbour column and Ctrl+S, the floor of that row: the bare editor component in
// a page of its own doing only the steps the row must do, on the result text ours ended with (see
// floorPrepare in the probe), timed the same way. Then opening into a new tab against the
// bare editor component in a page of its own, cold (the page's first open) and warm (the second).
//
// Environment: BENCH_TOOLS_SIZES (MB, default 10,50; 10 stays within the lossless parser's bound),
// BENCH_TOOLS_ROWS (row names, default all: see ROWS, SINGLE_ROWS and "open"), BENCH_TOOLS_RUNS
// (default 3; the figures are medians), BENCH_TOOLS_TIMEOUT_S (default 600: a row still running
// then is reported as over it), BENCH_TOOLS_PROFILE=N (each row also runs under the engine's
// sampling profiler and prints its N functions of the most time of their own and of the most time
// inside them, and with BENCH_TOOLS_PROFILE_DIR saves each profile there; with BENCH_DIR naming a build made without minifying, the names are the source's).
import { chromium } from '@playwright/test'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startServer } from '../e2e/server.mjs'
import { LOSSLESS_MAX_CHARS, MIB, writeDocument } from './documents.mjs'

/** The rows on the opened document, in the order printed, with their goal. */
export const ROWS = [
  ['format', 'format (Shift+Alt+F)'], ['compact', 'compact (Shift+Alt+M)'], ['smart', 'smart format (Shift+Alt+S)'],
  ['repair', 'repair, valid (Shift+Alt+R)'], ['escape', 'escape (more menu)'], ['unescape', 'unescape (more menu)'],
  ['tree-text', 'tree -> text view'], ['tree-table', 'tree -> table view'], ['text-tree', 'text -> tree view'],
  ['text-table', 'text -> table view'], ['table-tree', 'table -> tree view'], ['table-text', 'table -> text view'],
  ['neighbour', 'copy to the neighbour column'], ['tab-switch', 'switch to another tab this size'],
  ['save', 'Ctrl+S (a download here)'],
]
/** Rows that make their own documents, run once. */
export const SINGLE_ROWS = [
  ['tab-switch-small', 'switch between two 25 KB tabs', 'ms', 100], ['compare-50', 'compare start, 2 x 50 records', 'ms', 200],
  ['compare-5mb', 'compare start, 2 x 5 MB', 'x', 5], ['refresh-50', 'refresh after an edit (400 ms pause incl.), 50 records', 'ms', null],
  ['refresh-5mb', 'refresh button after an edit, 2 x 5 MB', 'x', null],
]
const TOOL_GOAL_X = 5
const TAB_SWITCH_GOAL_MS = 100

const SIZES_MB = (process.env.BENCH_TOOLS_SIZES ?? '10,50').split(',').map(Number).filter((n) => n > 0)
const RUNS = Number(process.env.BENCH_TOOLS_RUNS ?? 3)
const ONLY = process.env.BENCH_TOOLS_ROWS ? new Set(process.env.BENCH_TOOLS_ROWS.split(',')) : null
const wanted = (name) => !ONLY || ONLY.has(name)
const TIMEOUT_MS = Number(process.env.BENCH_TOOLS_TIMEOUT_S ?? 600) * 1000
const PROFILE_TOP = Number(process.env.BENCH_TOOLS_PROFILE ?? 0)
const PROFILE_DIR = process.env.BENCH_TOOLS_PROFILE_DIR
let profileName = ''
const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--js-flags=--max-old-space-size=8192']
const PROBE = readFileSync(new URL('./tools-probe.js', import.meta.url), 'utf8')

const work = mkdtempSync(join(tmpdir(), 'velmor-bench-tools-'))
const bareDir = join(work, 'bare')
execFileSync('npx', ['vite', 'build', '--config', 'bench/bare.vite.config.ts'], { stdio: 'ignore', env: { ...process.env, BARE_OUT: bareDir } })
const BARE_HTML = '<!doctype html><meta charset="utf-8"><title>bare</title><style>html,body{margin:0;height:100%}#editor{height:100vh}</style>' +
  '<input id="file-input" type="file" hidden><div id="editor"></div><script type="module" src="/bench/bare-editor.js"></script>'

async function extra(req, res) {
  const chunk = /^\/bench\/([\w.-]+\.js)$/.exec(req.url ?? '')
  if (req.url !== '/bench/bare.html' && !chunk) return false
  res.writeHead(200, { 'content-type': chunk ? 'text/javascript' : 'text/html; charset=utf-8', 'cache-control': 'no-store' })
  res.end(chunk ? readFileSync(join(bareDir, chunk[1])) : BARE_HTML)
  return true
}

const { server, url } = await startServer({ dir: process.env.BENCH_DIR ?? 'dist-desktop', extra })
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS })

async function freshPage(path = '/') {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } })
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (err) => errors.push(err.message))
  await page.goto(url + path)
  await page.waitForSelector('body[data-ready="1"]', { timeout: 600_000 })
  await page.evaluate(PROBE)
  return { context, page, errors }
}

async function openInto(page, file, name) {
  await page.setInputFiles('#file-input', file)
  const r = await page.evaluate((n) => window.__toolBench.opened(n), name)
  await page.evaluate(() => window.__toolBench.settle())
  return r
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]
const f0 = (n) => n.toFixed(0)

function summary(rs) {
  const m = (k) => median(rs.map((r) => r[k]))
  const ratios = rs.map((r) => r.ms / r.parse)
  return { ms: m('ms'), parse: m('parse'), x: median(ratios), lo: Math.min(...ratios), hi: Math.max(...ratios),
    longTask: m('longTask'), longTaskAfter: m('longTaskAfter') ?? 0, gap: m('gap'), gapAfter: m('gapAfter') ?? 0,
    longtask: rs[0].longtaskSupported }
}

function line(label, s, goal) {
  const task = s.longtask ? `${f0(s.longTask)} / ${f0(s.longTaskAfter)}` : `gap ${f0(s.gap)} / ${f0(s.gapAfter)}`
  console.log(`${label.padEnd(48)} ${f0(s.ms).padStart(8)} ${f0(s.parse).padStart(8)} ${(s.x.toFixed(1) + 'x').padStart(7)} ` +
    `[${s.lo.toFixed(1)}-${s.hi.toFixed(1)}]  ${task.padStart(13)}  ${goal}`)
}

/** Where a profile's time went: the functions with the most time of their own and the most time
 * inside them (each counted once per stack, however deep it recurses). */
function printProfile(profile, top) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]))
  const self = new Map()
  for (let i = 0; i < profile.samples.length; i++) {
    const id = profile.samples[i]
    self.set(id, (self.get(id) ?? 0) + (profile.timeDeltas[i + 1] ?? 0) / 1000)
  }
  const keyOf = (n) => {
    const f = n.callFrame
    return `${f.functionName || '(anonymous)'} ${f.url ? f.url.split('/').pop() + ':' + (f.lineNumber + 1) : ''}`.trim()
  }
  const own = new Map()
  const inside = new Map()
  const walk = (id, onPath) => {
    const n = byId.get(id)
    const key = keyOf(n)
    const ms = self.get(id) ?? 0
    own.set(key, (own.get(key) ?? 0) + ms)
    let total = ms
    const path = new Set(onPath).add(key)
    for (const child of n.children ?? []) total += walk(child, path)
    if (!onPath.has(key)) inside.set(key, (inside.get(key) ?? 0) + total)
    return total
  }
  const all = walk(profile.nodes[0].id, new Set())
  const list = (m) => [...m].filter(([k]) => !/^\((root|program|idle)\)/.test(k)).sort((a, b) => b[1] - a[1]).slice(0, top)
  // The chain of callers that holds nearly all of the time says nothing: left out.
  const busy = all - (own.get('(idle)') ?? 0)
  const below = new Map([...inside].filter(([, ms]) => ms < 0.9 * busy))
  console.log('    own time: ' + list(own).map(([k, ms]) => `${k} ${f0(ms)}`).join(' | '))
  console.log('    inside:   ' + list(below).map(([k, ms]) => `${k} ${f0(ms)}`).join(' | '))
  if (PROFILE_DIR) writeFileSync(join(PROFILE_DIR, `${profileName}.cpuprofile`), JSON.stringify(profile))
}

/** Runs the page's half of a row, or gives up on it after TIMEOUT_MS (the page is closed then). */
function timed(promise) {
  let timer
  return Promise.race([promise, new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`still running after ${TIMEOUT_MS / 1000} s`)), TIMEOUT_MS)
  })]).finally(() => clearTimeout(timer))
}

/** Characters a piece of a result text carries across the driver's pipe (see carryPiece in the
 * probe). */
const PIECE_CHARS = 8 * MIB

/** The result text of row `name` in the page, in pieces. */
async function resultPieces(page, name) {
  const length = await page.evaluate((row) => window.__toolBench.keepResult(row), name)
  const pieces = []
  for (let at = 0; at < length; at += PIECE_CHARS) {
    pieces.push(await page.evaluate(([from, to]) => window.__toolBench.resultPiece(from, to), [at, at + PIECE_CHARS]))
  }
  return pieces
}

/** The rows that print the bare component's floor beside ours (see floorPrepare in the probe). */
const FLOOR_ROWS = new Set(['format', 'compact', 'smart', 'repair', 'escape', 'unescape', 'neighbour', 'save'])

/** Runs a row RUNS times, each in a fresh page: ours (`file` opened in the app, then the row), or
 * with `floorOf` the bare component's floor of it, on the result text that ours ended with. */
async function runRow(name, file, docName, floorOf) {
  const rs = []
  let result
  for (let run = 0; run < RUNS; run++) {
    const { context, page, errors } = await freshPage(floorOf === undefined ? '/' : '/bench/bare.html')
    try {
      if (file) await openInto(page, file, docName)
      if (floorOf === undefined) await timed(page.evaluate((row) => window.__toolBench.prepare(row), name))
      else {
        for (const piece of floorOf) await page.evaluate((p) => window.__toolBench.carryPiece(p), piece)
        await timed(page.evaluate((row) => window.__toolBench.floorPrepare(row), name))
      }
      const cdp = PROFILE_TOP ? await context.newCDPSession(page) : null
      if (cdp) {
        profileName = `${name}-${docName ?? 'own'}-${floorOf === undefined ? '' : 'floor-'}${run}`
        await cdp.send('Profiler.enable')
        await cdp.send('Profiler.setSamplingInterval', { interval: 500 })
        await cdp.send('Profiler.start')
      }
      const r = await timed(page.evaluate(() => window.__toolBench.go()))
      if (cdp) printProfile((await cdp.send('Profiler.stop')).profile, PROFILE_TOP)
      if (r.errors.length || errors.length) console.log(`  ${name}: ${[...r.errors, ...errors].join('; ')}`)
      if (floorOf === undefined && run === 0 && FLOOR_ROWS.has(name)) result = await resultPieces(page, name)
      rs.push(r)
    } catch (err) {
      console.log(`  ${name}: failed: ${String(err.message ?? err).split('\n')[0]}`)
    } finally {
      await context.close()
    }
  }
  return rs.length ? { ...summary(rs), result } : null
}

const HEAD = `${'row'.padEnd(48)} ${'ms'.padStart(8)} ${'parse'.padStart(8)} ${'ratio'.padStart(7)} [range]  longest task (to drawn / +1.5 s)  goal`
try {
  console.log(`every tool on an opened document, headless Chromium, vs JSON.parse of its text in the same page [median of ${RUNS}]`)
  for (const mb of SIZES_MB) {
    const chars = mb === 10 ? LOSSLESS_MAX_CHARS : mb * MIB
    const name = `doc-${mb}.json`
    const file = join(work, name)
    await writeDocument(file, chars)
    console.log(`\n-- ${mb} MB (${chars > LOSSLESS_MAX_CHARS ? 'native' : 'lossless'} parser)`)
    console.log(HEAD)
    for (const [row, label] of ROWS) {
      if (!wanted(row)) continue
      const s = await runRow(row, file, name)
      if (!s) continue
      line(label, s, row === 'tab-switch' ? `<= ${TAB_SWITCH_GOAL_MS} ms` : `<= ${TOOL_GOAL_X}x`)
      const floor = s.result === undefined ? null : await runRow(row, file, name, s.result)
      if (floor) line("  the bare component's floor", floor, `ours ${(s.ms / floor.ms).toFixed(2)}x of it`)
    }
    if (wanted('open')) {
      const app = { cold: [], warm: [] }
      // The same, with the first tab closed before the second open, as the bare page empties its
      // editor: what the first document held open costs the second open.
      const appClosed = { cold: [], warm: [] }
      const bare = { cold: [], warm: [] }
      const both = async (path, into, prepare) => {
        const { context, page } = await freshPage(path)
        try {
          into.cold.push(await timed(openInto(page, file, name)))
          await prepare(page)
          into.warm.push(await timed(openInto(page, file, name)))
        } catch (err) {
          console.log(`  open ${path}: failed: ${String(err.message ?? err).split('\n')[0]}`)
        } finally {
          await context.close()
        }
      }
      for (let run = 0; run < RUNS; run++) {
        await both('/', app, async () => {})
        await both('/', appClosed, (page) => page.evaluate(() => window.velmorTabs.closeTab(window.velmorTabs.current(), { force: true })))
        await both('/bench/bare.html', bare, (page) => page.evaluate(() => window.__toolBench.bareClear()))
      }
      for (const when of ['cold', 'warm']) {
        if (!app[when].length || !bare[when].length) continue
        const a = summary(app[when].map((r) => ({ ...r, longTaskAfter: r.longTask, gapAfter: r.gap })))
        const b = summary(bare[when].map((r) => ({ ...r, longTaskAfter: r.longTask, gapAfter: r.gap })))
        line(`open into a new tab, ${when}`, a, `<= the bare component: ${(a.ms / b.ms).toFixed(2)}x of it`)
        if (when === 'warm' && appClosed.warm.length) {
          const c = summary(appClosed.warm.map((r) => ({ ...r, longTaskAfter: r.longTask, gapAfter: r.gap })))
          line('  the same, the first tab closed before', c, `${(c.ms / b.ms).toFixed(2)}x of the bare component`)
        }
        line(`  the bare component's set({ text }), ${when}`, b, '')
      }
    }
    rmSync(file)
  }
  if (SINGLE_ROWS.some(([row]) => wanted(row))) {
    console.log('\n-- documents of their own (JSON.parse: of both documents, where two)')
    console.log(HEAD)
    for (const [row, label, unit, goal] of SINGLE_ROWS) {
      if (!wanted(row)) continue
      const s = await runRow(row)
      if (s) line(label, s, goal === null ? 'as fast as now' : unit === 'ms' ? `<= ${goal} ms` : `<= ${goal}x`)
    }
  }
} finally {
  await browser.close()
  server.close()
  rmSync(work, { recursive: true, force: true })
}
