// The CSV import dialog's record count after a keystroke in a large text, in headless Chromium
// on the built interface: the time of the input handler, the longest task the page runs from then
// until the count is shown, and the time until it shows (the parse itself is timed by
// csv.bench.ts). The text area's own edit of so long a text is Chromium's and printed apart.
//
// Usage: node bench/csv-dialog.mjs [MB ...]   (default 10; needs a built dist-desktop/)
import { chromium } from '@playwright/test'
import { startServer } from '../e2e/server.mjs'

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0)
const MB = 1024 * 1024
const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run']

const { server, url } = await startServer({ dir: 'dist-desktop' })
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ARGS })
try {
  for (const mb of sizes.length ? sizes : [10]) {
    const page = await browser.newPage()
    await page.goto(url + '/')
    await page.waitForSelector('body[data-ready="1"]')
    await page.getByRole('button', { name: 'Файл', exact: true }).click()
    await page.locator('.dropdown').getByRole('menuitem', { name: 'Импорт CSV…' }).click()
    const area = page.locator('#modal textarea')
    // Long lines: the text area's own layout grows with the number of lines, not with our count.
    const setMs = await area.evaluate((el, chars) => {
      const line = Array.from({ length: 20 }, (_, i) => 'field' + i).join(',')
      const text = 'id,' + line + '\n' + Array.from({ length: Math.ceil(chars / (line.length + 8)) }, (_, i) => i + ',' + line).join('\n')
      const start = performance.now()
      el.value = text
      el.dispatchEvent(new Event('input'))
      return performance.now() - start
    }, mb * MB)
    const count = page.locator('#modal .form > p').last()
    await count.filter({ hasText: /\d/ }).waitFor({ timeout: 600_000 })
    const result = await page.evaluate(async () => {
      const el = document.querySelector('#modal textarea')
      const out = document.querySelector('#modal .form').lastElementChild
      const longest = { ms: 0 }
      const observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) longest.ms = Math.max(longest.ms, entry.duration)
      })
      const before = out.textContent
      // The edit itself is the text area's own work (Chromium's); it is timed apart, and the page
      // is let settle before our input handler runs.
      let start = performance.now()
      el.setRangeText('\n1', el.value.length, el.value.length, 'end')
      const editMs = performance.now() - start
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))
      observer.observe({ type: 'longtask', buffered: false })
      start = performance.now()
      el.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: '1' }))
      const inputMs = performance.now() - start
      await new Promise((resolve) => {
        const check = () => (out.textContent !== before ? resolve() : setTimeout(check, 5))
        check()
      })
      const shownMs = performance.now() - start
      await new Promise((resolve) => setTimeout(resolve, 50))
      observer.disconnect()
      return { editMs, inputMs, shownMs, longestTaskMs: longest.ms, count: out.textContent }
    })
    console.log(`${mb} MB: setting the text ${setMs.toFixed(0)} ms, the text area's own edit ${result.editMs.toFixed(0)} ms; `
      + `then our input handler ${result.inputMs.toFixed(0)} ms, `
      + `longest task ${result.longestTaskMs.toFixed(0)} ms, count shown after ${result.shownMs.toFixed(0)} ms (${result.count})`)
    await page.close()
  }
} finally {
  await browser.close()
  server.close()
}
