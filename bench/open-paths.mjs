// Every way the page opens a document, end to end in headless Chromium, next to JSON.parse of the
// same text in the same page (the median of several parses): the page's file chooser and a drop,
// from the moment the page has the file until the first frame that shows its tree. Each open also
// prints the longest main-thread task (long tasks, and the longest gap between frames) and where
// the time went. Then the cases that once froze the page: a long string in "auto", a parser
// switch after a large document, 300 restored tabs and a drop of 300 files.
import { chromium } from '@playwright/test'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startServer } from '../e2e/server.mjs'
import { LOSSLESS_MAX_CHARS, MIB, writeDocument } from './documents.mjs'

const SIZES_MB = (process.env.BENCH_OPEN_SIZES ?? '20,60,100').split(',').map(Number).filter((n) => n > 0)
const RUNS = Number(process.env.BENCH_OPEN_RUNS ?? 3)
const PARSES = 5
const MANY = Number(process.env.BENCH_MANY ?? 300)
const LONG_TASK_GOAL_MS = 1000

const work = mkdtempSync(join(tmpdir(), 'velmor-bench-open-'))
const NINE = '{"a":[1]}'

async function extra(req, res) {
  if (req.url?.startsWith('/__seed')) {
    res.writeHead(200, { 'content-type': 'text/html' })
    res.end('<!doctype html><title>seed</title>')
    return true
  }
  if (req.url === '/bench/nine.json') {
    res.writeHead(200, { 'content-type': 'application/json' })
    res.end(NINE)
    return true
  }
  return false
}

// Installed before the page's own scripts: long tasks, frame gaps, the first frame that shows a
// document's tree (by its name) and the ready page, and the time spent in the steps of an open.
const PROBES = () => {
  const b = {
    tasks: [], gaps: [], trees: Object.create(null), ready: null, t0: null,
    steps: { read: 0, decode: 0, parse: 0, store: 0 }, supported: PerformanceObserver.supportedEntryTypes ?? [],
  }
  window.__bench = b
  if (b.supported.includes('longtask')) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) b.tasks.push([e.startTime, e.duration])
    }).observe({ type: 'longtask', buffered: true })
  }
  let last = performance.now()
  const frame = (now) => {
    b.gaps.push([last, now - last])
    if (b.gaps.length > 20000) b.gaps.splice(0, 10000)
    last = now
    requestAnimationFrame(frame)
  }
  requestAnimationFrame(frame)
  const BIG = 100_000
  const time = (owner, name, step, big) => {
    const orig = owner[name]
    owner[name] = function (...args) {
      if (!big(args)) return orig.apply(this, args)
      const s = performance.now()
      try {
        return orig.apply(this, args)
      } finally {
        b.steps[step] += performance.now() - s
      }
    }
  }
  b.parse = JSON.parse
  time(JSON, 'parse', 'parse', (a) => typeof a[0] === 'string' && a[0].length > BIG)
  time(TextDecoder.prototype, 'decode', 'decode', (a) => a[0] && a[0].byteLength > BIG)
  time(IDBObjectStore.prototype, 'put', 'store', () => true)
  const ab = Blob.prototype.arrayBuffer
  Blob.prototype.arrayBuffer = function () {
    const s = performance.now()
    return ab.call(this).then((r) => {
      if (this.size > BIG) b.steps.read += performance.now() - s
      return r
    })
  }
  const seen = new Set()
  const at = (key, record) => {
    if (seen.has(key)) return
    seen.add(key)
    requestAnimationFrame(() => record(performance.now()))
  }
  const look = () => {
    if (document.body?.dataset.ready === '1') at('ready', (t) => { b.ready = t })
    for (const panel of document.querySelectorAll('section.panel.tab-shown')) {
      const name = panel.querySelector('.doc-name')?.textContent
      if (!name || seen.has('tree:' + name)) continue
      if (panel.querySelector('.jse-tree-mode .jse-json-node .jse-json-node')) at('tree:' + name, (t) => { b.trees[name] = t })
    }
  }
  new MutationObserver(look).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['class', 'data-ready'] })
  document.addEventListener('change', (e) => {
    if (e.target?.id !== 'file-input') return
    b.t0 = performance.now()
    window.__benchFile = e.target.files[0]
  }, true)
}

/** Resets the step times and marks the start of an open (the page's own clock). */
const START = () => {
  const b = window.__bench
  for (const k of Object.keys(b.steps)) b.steps[k] = 0
  b.t0 = performance.now()
}

/** After `name` showed and the store took every write: the open's figures. */
const RESULT = async (name) => {
  const b = window.__bench
  const shown = b.trees[name]
  await window.velmorTabs.flush()
  const stored = performance.now()
  const inWindow = (list) => list.filter(([s, d]) => s + d >= b.t0 && s <= stored).map(([, d]) => d)
  const longTask = Math.max(0, ...inWindow(b.tasks))
  const longGap = Math.max(0, ...inWindow(b.gaps))
  return { ms: shown - b.t0, longTask, longGap, steps: { ...b.steps }, longtaskSupported: b.supported.includes('longtask') }
}

const PARSE_MEDIAN = async ([runs]) => {
  const file = window.__benchFile
  const text = await file.text()
  text.indexOf('\u0001')
  const times = []
  for (let i = 0; i < runs; i++) {
    const s = performance.now()
    window.__bench.parse(text)
    times.push(performance.now() - s)
  }
  times.sort((a, b) => a - b)
  return times[Math.floor(times.length / 2)]
}

const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--js-flags=--max-old-space-size=8192']
const { server, url } = await startServer({ dir: process.env.BENCH_DIR ?? 'dist-desktop', extra })
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS })

async function freshPage(seed) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } })
  const page = await context.newPage()
  page.on('pageerror', (err) => console.log('  page error: ' + err.message))
  if (seed) {
    await page.goto(url + '/__seed')
    await page.evaluate(seed.fn, seed.arg)
  }
  await page.addInitScript(PROBES)
  await page.goto(url + '/')
  // A start with many restored tabs may take minutes on a loaded machine.
  await page.waitForSelector('body[data-ready="1"]', { timeout: 600_000 })
  return { context, page }
}

async function waitShown(page, name, timeout = 600_000) {
  await page.waitForFunction((n) => window.__bench.trees[n] !== undefined, name, { timeout, polling: 100 })
}

/** Opens the file on disk through the page's chooser or as a drop; answers the open's figures. */
async function openOnce(path, name, way) {
  const { context, page } = await freshPage()
  try {
    if (way === 'chooser') {
      await page.setInputFiles('#file-input', path)
    } else {
      // The dropped file is one on disk, as a file from the file manager is.
      await page.evaluate(() => {
        const input = Object.assign(document.createElement('input'), { type: 'file', id: 'bench-input', hidden: true })
        document.body.append(input)
      })
      await page.setInputFiles('#bench-input', path)
      await page.evaluate(() => {
        window.__benchFile = document.getElementById('bench-input').files[0]
        const dt = new DataTransfer()
        dt.items.add(window.__benchFile)
        const b = window.__bench
        for (const k of Object.keys(b.steps)) b.steps[k] = 0
        b.t0 = performance.now()
        document.querySelector('.topbar').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
      })
    }
    await waitShown(page, name)
    const r = await page.evaluate(RESULT, name)
    r.parse = await page.evaluate(PARSE_MEDIAN, [PARSES])
    return r
  } finally {
    await context.close()
  }
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]
const f0 = (n) => n.toFixed(0)
const fmtSteps = (s) => `read ${f0(s.read)} decode ${f0(s.decode)} parse ${f0(s.parse)} store ${f0(s.store)}`

function printRows(label, rows) {
  const ratios = rows.map((r) => r.ms / r.parse)
  const m = (k) => median(rows.map((r) => r[k]))
  const steps = {}
  for (const k of Object.keys(rows[0].steps)) steps[k] = median(rows.map((r) => r.steps[k]))
  const tree = m('ms') - steps.read - steps.decode - steps.parse - steps.store
  console.log(`${label.padEnd(16)} ${f0(m('ms')).padStart(8)} ${f0(m('parse')).padStart(10)}   ${median(ratios).toFixed(2)}x [${Math.min(...ratios).toFixed(2)}x-${Math.max(...ratios).toFixed(2)}x]` +
    `   longest task ${f0(m('longTask'))} ms, frame gap ${f0(m('longGap'))} ms   (${fmtSteps(steps)}, tree and the rest ${f0(tree)})`)
  // What the engine itself spends before anything can be drawn: reading the file, decoding it and
  // the document's first parse in the page (slower than the median of later ones, which a warm
  // heap helps), as a multiple of that median.
  const floors = rows.map((r) => (r.steps.read + r.steps.decode + r.steps.parse) / r.parse)
  console.log(`${''.padEnd(16)} the engine's own read, decode and first parse: ${median(floors).toFixed(2)}x; the first parse alone ${median(rows.map((r) => r.steps.parse / r.parse)).toFixed(2)}x`)
}

try {
  console.log(`opening a file in headless Chromium vs JSON.parse in the same page [median of ${RUNS}; the runs' range] (goal <= 2x)`)
  console.log('size / way        open ms   parse ms   ratio')
  for (const mb of SIZES_MB) {
    const name = `doc-${mb}.json`
    const path = join(work, name)
    await writeDocument(path, mb * MIB)
    for (const way of ['chooser', 'drop']) {
      const rows = []
      for (let run = 0; run < RUNS; run++) rows.push(await openOnce(path, name, way))
      printRows(`${mb} MB ${way}`, rows)
      if (!rows[0].longtaskSupported) console.log('  (no long-task entries in this engine: the frame gap stands for it)')
    }
    rmSync(path)
  }

  // BENCH_FREEZE=0 times the opening of single files only.
  freezeCases: {
  if (process.env.BENCH_FREEZE === '0') break freezeCases
  console.log(`\nthe cases that froze the page (goal: no task over ${LONG_TASK_GOAL_MS} ms)`)
  const freeze = (label, r, more = '') => console.log(`${label.padEnd(34)} ${f0(r.ms).padStart(8)} ms   longest task ${f0(r.longTask)} ms, frame gap ${f0(r.longGap)} ms${more}`)

  // One long string, just within the lossless parser's reach in "auto".
  {
    const { context, page } = await freshPage()
    await page.evaluate((chars) => {
      const unit = 'lorem \\"ipsum\\" dolor — ü\\n sit amet '
      let body = unit.repeat(Math.ceil(chars / unit.length)).slice(0, chars - 2)
      while (body.endsWith('\\')) body = body.slice(0, -1) + 'x'
      const dt = new DataTransfer()
      dt.items.add(new File(['"' + body + '"'], 'long-string.json', { type: 'application/json' }))
      const b = window.__bench
      for (const k of Object.keys(b.steps)) b.steps[k] = 0
      b.t0 = performance.now()
      document.querySelector('.topbar').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
    }, LOSSLESS_MAX_CHARS)
    // The tree of a document that is one string is its value: wait for the status bar instead.
    await page.waitForFunction(() => [...document.querySelectorAll('.tab-name')].some((e) => e.textContent === 'long-string.json') &&
      document.querySelector('section.panel.tab-shown .jse-tree-mode .jse-value'), null, { timeout: 600_000, polling: 100 })
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => { window.__bench.trees['long-string.json'] = performance.now(); ok() })))
    freeze('10 MiB of one string, "auto"', await page.evaluate(RESULT, 'long-string.json'))
    await context.close()
  }

  // A large document (native parser), then a 9-byte one loaded into the same tab.
  {
    const { context, page } = await freshPage()
    await page.evaluate((chars) => {
      const item = '{"k":"value","n":12345},'
      const text = '[' + item.repeat(Math.ceil(chars / item.length)) + '0]'
      const dt = new DataTransfer()
      dt.items.add(new File([text], 'big.json', { type: 'application/json' }))
      document.querySelector('.topbar').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
    }, LOSSLESS_MAX_CHARS + MIB)
    await waitShown(page, 'big.json')
    await page.evaluate(() => window.velmorTabs.flush())
    await page.locator('section.panel.active [data-i18n-title="btn.more"]').click()
    await page.getByRole('menuitem', { name: 'Открыть по URL…' }).click()
    await page.locator('#modal input[type="url"]').fill(url + '/bench/nine.json')
    const current = await page.evaluate(() => window.velmorTabs.current())
    await page.locator('#modal select').selectOption(current)
    await page.evaluate(START)
    await page.locator('#modal').getByRole('button', { name: 'Загрузить' }).click()
    await waitShown(page, 'nine.json')
    freeze('9 bytes into a tab that held 11 MiB', await page.evaluate(RESULT, 'nine.json'))
    await context.close()
  }

  // Restored tabs: a start with MANY stored tabs against a start with one.
  const seedTabs = {
    fn: (n) => new Promise((ok, fail) => {
      const req = indexedDB.open('velmor-desktop', 1)
      req.onupgradeneeded = () => req.result.createObjectStore('kv')
      req.onerror = () => fail(req.error)
      req.onsuccess = () => {
        const db = req.result
        const tx = db.transaction('kv', 'readwrite')
        const ids = []
        for (let i = 1; i <= n; i++) {
          ids.push('t' + i)
          tx.objectStore('kv').put({ name: `r${i}.json`, path: null, mode: 'tree', dirty: true, schema: null,
            text: JSON.stringify({ n: i, name: `restored ${i}`, items: [1, 2, 3, i] }) }, 'tab:t' + i)
        }
        tx.objectStore('kv').put({ v: 2, seq: n, active: 't' + n, focus: 0, cols: [{ order: ids, cur: 't' + n, w: 1 }] }, 'meta')
        tx.oncomplete = () => { db.close(); ok() }
        tx.onerror = () => fail(tx.error)
      }
    }),
  }
  const starts = {}
  for (const n of [1, MANY]) {
    const rows = []
    for (let run = 0; run < RUNS; run++) {
      const { context, page } = await freshPage({ ...seedTabs, arg: n })
      await page.waitForFunction(() => window.__bench.ready !== null)
      const r = await page.evaluate(() => {
        const b = window.__bench
        b.t0 = 0
        return { ms: b.ready, longTask: Math.max(0, ...b.tasks.filter(([s]) => s <= b.ready).map(([, d]) => d)),
          longGap: Math.max(0, ...b.gaps.filter(([s]) => s <= b.ready).map(([, d]) => d)),
          tabs: window.velmorTabs.order().length, editors: document.querySelectorAll('.jse-main').length }
      })
      rows.push(r)
      await context.close()
    }
    starts[n] = rows
    const r = { ms: median(rows.map((x) => x.ms)), longTask: median(rows.map((x) => x.longTask)), longGap: median(rows.map((x) => x.longGap)) }
    freeze(`a start with ${n} restored tab${n > 1 ? 's' : ''}`, r, `   (${rows[0].tabs} tabs, ${rows[0].editors} editors)`)
  }
  console.log(`  ${MANY} restored tabs reach data-ready in ${(median(starts[MANY].map((x) => x.ms)) / median(starts[1].map((x) => x.ms))).toFixed(2)}x the time of one (goal <= 2x)`)

  // A drop of MANY small files.
  {
    const { context, page } = await freshPage()
    await page.evaluate((n) => {
      const dt = new DataTransfer()
      for (let i = 0; i < n; i++) dt.items.add(new File([JSON.stringify({ n: i, items: [1, 2, 3] })], `d${i}.json`, { type: 'application/json' }))
      const b = window.__bench
      b.t0 = performance.now()
      document.querySelector('.topbar').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
    }, MANY)
    await page.waitForFunction((n) => window.velmorTabs.order().filter((id) => /^d\d+\.json$/.test(window.velmorTabs.panel(id).name)).length === n,
      MANY, { timeout: 600_000, polling: 200 })
    const last = await page.evaluate(() => window.velmorTabs.panel(window.velmorTabs.current()).name)
    await waitShown(page, last)
    freeze(`a drop of ${MANY} files`, await page.evaluate(RESULT, last),
      `   (${await page.evaluate(() => document.querySelectorAll('.jse-main').length)} editors)`)
    await context.close()
  }
  }
} finally {
  await browser.close()
  server.close()
  rmSync(work, { recursive: true, force: true })
}
