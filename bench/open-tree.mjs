// Opening large documents: from handing the text to the editor until the tree view has rendered,
// next to JSON.parse of the same text in the same page. Prints a ratio per document.
import { chromium } from '@playwright/test'
import { startServer } from '../e2e/server.mjs'

const SIZES_MB = (process.env.BENCH_SIZES ?? '1,10,50,100').split(',').map(Number)
const KINDS = ['numbers', 'strings']

const { server, url } = await startServer({ dir: process.env.BENCH_DIR ?? 'dist-desktop' })
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--js-flags=--max-old-space-size=8192'],
})
console.log('open in tree view vs JSON.parse (headless Chromium)')
console.log('size   kind      parse ms   tree ms   ratio')
try {
  for (const mb of SIZES_MB) {
    for (const kind of KINDS) {
      const page = await browser.newPage()
      await page.goto(url + '/')
      await page.waitForSelector('body[data-ready="1"]')
      const r = await page.evaluate(async ({ mb, kind }) => {
        const target = mb * 1024 * 1024
        const parts = []
        let size = 2
        for (let i = 0; size < target; i++) {
          const item = kind === 'numbers'
            ? `{"id":${i},"x":${(i * 1.618).toFixed(6)},"y":${-i * 31},"z":[${i % 97},${i % 89},${i % 83}],"ok":${i % 2 === 0}}`
            : `{"id":"k${i}","name":"item number ${i} with some text","city":"Город ${i % 1000}","note":"${'lorem ipsum '.repeat(4)}"}`
          parts.push(item)
          size += item.length + 1
        }
        const text = '[' + parts.join(',') + ']'
        // Flatten the joined string once, so neither measurement pays for it.
        text.indexOf('\u0001')
        const t0 = performance.now()
        JSON.parse(text)
        const parseMs = performance.now() - t0
        const ed = window.editorLeft
        const frame = () => new Promise((ok) => requestAnimationFrame(() => ok()))
        // The panel picks the parser by size before the text reaches the editor.
        const parser = text.length > 10485760 ? { parse: JSON.parse, stringify: JSON.stringify } : undefined
        ed.updateProps({ mode: 'tree', ...(parser ? { parser } : {}) })
        await frame()
        const t1 = performance.now()
        ed.set({ text })
        ed.validate()
        // Rendered: the root node of the new document is in the tree, not a message or the old one.
        const hasNodes = () => document.querySelectorAll('.jse-tree-mode .jse-json-node').length > 1
        await frame()
        for (let i = 0; i < 600 && !hasNodes(); i++) await new Promise((ok) => setTimeout(ok, 5))
        await frame()
        const rendered = hasNodes()
        const treeMs = performance.now() - t1
        return { parseMs, treeMs, rendered, chars: text.length }
      }, { mb, kind })
      console.log(`${String(mb).padStart(3)} MB  ${kind.padEnd(8)} ${r.parseMs.toFixed(0).padStart(9)} ${r.treeMs.toFixed(0).padStart(9)}   ${(r.treeMs / r.parseMs).toFixed(2)}x${r.rendered ? '' : '  (tree not rendered!)'}`)
      await page.close()
    }
  }
} finally {
  await browser.close()
  server.close()
}
