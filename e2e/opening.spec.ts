import { readFile } from 'node:fs/promises'
import type { Page } from '@playwright/test'
import { test, expect, seed, start, addRoute } from './fixtures'
import { seedStore } from './tabs-helpers'

/** Invalid documents that the tree shows repaired, and valid ones that the tree cannot show. */
const REPAIRED = ['[1 true]', '[1,,2]']
const UNTREEABLE = [
  { what: 'a key with a lone surrogate escape', text: '{"\\uDFAA": 0}' },
  { what: '500 nested arrays', text: '['.repeat(500) + ']'.repeat(500) },
  // Deeper than the engine's own parser and the tree's component recurse.
  { what: '10,000 nested arrays', text: '['.repeat(10_000) + ']'.repeat(10_000) },
]

// Each test starts the page and opens documents the tree fails on first: a busy machine gets a minute.
test.describe.configure({ timeout: 60_000 })

addRoute((req, res) => {
  const m = /^\/remote-doc\/(\d+)\.json$/.exec(req.url ?? '')
  if (!m) return false
  res.writeHead(200, { 'content-type': 'application/json' })
  res.end(UNTREEABLE[Number(m[1])].text)
  return true
})

const activePanel = (page: Page) => page.locator('section.panel.active')
const validity = (page: Page) => activePanel(page).locator('.panel-status > span').nth(1)

function current(page: Page): Promise<{ name: string; mode: string; text: string }> {
  return page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const p = tabs.panel(tabs.current())
    return { name: p.name, mode: p.mode, text: p.editor.get().text }
  })
}

async function choose(page: Page, name: string, text: string): Promise<void> {
  const chooser = page.waitForEvent('filechooser')
  await activePanel(page).locator('[data-i18n-title="btn.open"]').click()
  await (await chooser).setFiles({ name, mimeType: 'application/json', buffer: Buffer.from(text) })
}

interface SeenToast {
  text: string
  type: string
  /** The editor's message bar buttons that the toasts covered when it appeared. */
  covered: string[]
}

/** Records every toast as it appears (on a slow machine it may be gone before it is looked at),
 * with the message bar buttons it kept from being clicked at that moment. */
async function watchToasts(page: Page): Promise<() => Promise<SeenToast[]>> {
  await page.addInitScript(() => {
    const seen: unknown[] = []
    ;(window as any).__toasts = seen
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (!(n instanceof HTMLElement) || !n.matches('.toast')) continue
          // The stack's own box: the toast itself may still be sliding in.
          const stack = document.getElementById('toasts')!.getBoundingClientRect()
          const covered = [...document.querySelectorAll<HTMLElement>('section.panel.active .jse-message button')].filter((b) => {
            const box = b.getBoundingClientRect()
            return box.left < stack.right && stack.left < box.right && box.top < stack.bottom && stack.top < box.bottom
          }).map((b) => b.textContent?.trim() ?? '')
          seen.push({ text: n.textContent ?? '', type: n.className.replace('toast toast-', ''), covered })
        }
      }
    }).observe(document, { childList: true, subtree: true })
  })
  return () => page.evaluate(() => (window as any).__toasts as SeenToast[])
}

test.describe('a document that the tree shows repaired reads as repaired and not accepted, as the tree says, until the repair is accepted; the toast leaves the repair bar free', () => {
  for (const text of REPAIRED) {
    test(text, async ({ page, problems }) => {
      void problems
      const toasts = await watchToasts(page)
      await seed(page, { lang: 'en' })
      await start(page)
      await choose(page, 'repaired.json', text)
      await expect(page.locator('.tab.active .tab-name')).toHaveText('repaired.json')
      await expect(activePanel(page).locator('.jse-message button')).toHaveText(['Ok', 'Repair manually instead'])
      await expect.poll(toasts).toEqual([{ text: 'Loaded: repaired.json', type: 'info', covered: [] }])
      await expect(activePanel(page).locator('.jse-message')).toContainText('The loaded JSON document was invalid but is successfully repaired.')
      await expect(validity(page)).toHaveText('● repaired, not accepted yet')
      await expect(validity(page)).toHaveClass('warn')
      // The document is still the file's text: a save writes what the user has not changed.
      expect((await current(page)).text).toBe(text)
      await expect(page.locator('.tab.active')).not.toHaveClass(/dirty/)
      await activePanel(page).locator('.jse-message button', { hasText: 'Ok' }).click()
      await expect(validity(page)).toHaveText('● valid JSON')
      await expect(page.locator('.tab.active')).toHaveClass(/dirty/)
    })
  }
})

const WAYS: Array<{ way: string; open: (page: Page, i: number, name: string) => Promise<void> }> = [
  { way: 'the chooser', open: (page, i, name) => choose(page, name, UNTREEABLE[i].text) },
  {
    way: 'a drop',
    open: (page, i, name) => page.evaluate(([text, name]) => {
      const dt = new DataTransfer()
      dt.items.add(new File([text], name, { type: 'application/json' }))
      document.querySelector('.topbar')!.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
    }, [UNTREEABLE[i].text, name]),
  },
  {
    way: 'an address',
    open: async (page, i) => {
      await activePanel(page).locator('[data-i18n-title="btn.more"]').click()
      await page.getByRole('menuitem', { name: 'Открыть по URL…' }).click()
      await page.locator('#modal input[type="url"]').fill(new URL(`/remote-doc/${i}.json`, page.url()).href)
      await page.locator('#modal').getByRole('button', { name: 'Загрузить' }).click()
    },
  },
]

test.describe('a valid document that the tree cannot show opens in the text view, with a word', () => {
  for (const { way, open } of WAYS) {
    for (const [i, doc] of UNTREEABLE.entries()) {
      test(`${doc.what} through ${way}`, async ({ app }) => {
        const name = way === 'an address' ? `${i}.json` : `deep-${i}.json`
        await open(app, i, name)
        await expect(app.locator('.tab.active .tab-name')).toHaveText(name)
        await expect(app.locator('.toast-warn')).toHaveText(
          `Режим «Дерево» не может показать «${name}»: документ показан в режиме «Текст».`)
        await expect(activePanel(app).locator('.jse-text-mode')).toBeVisible()
        expect(await current(app)).toEqual({ name, mode: 'text', text: doc.text })
        await expect(validity(app)).toHaveText('● JSON корректен')
      })
    }
  }

  test('the word names the table view when the table is what cannot show the document', async ({ app }) => {
    const text = '[{"\\uDFAA": 0}]'
    await app.evaluate((t) => (window as any).velmorTabs.openDoc({ text: t, name: 'odd.json', mode: 'table' }), text)
    await expect(app.locator('.toast-warn')).toHaveText('Режим «Таблица» не может показать «odd.json»: документ показан в режиме «Текст».')
    expect(await current(app)).toEqual({ name: 'odd.json', mode: 'text', text })
  })

  test('at start-up, from the workspace store, and the tree button then keeps the text view', async ({ page, problems }) => {
    void problems
    // Two documents to restore and a switch that fails over: more work than most tests here.
    test.slow()
    const toasts = await watchToasts(page)
    const warnings = async () => (await toasts()).filter((t) => t.type === 'warn').map((t) => t.text)
    await seed(page, { lang: 'en' })
    await seedStore(page, {
      meta: { v: 2, seq: 2, active: 't2', focus: 0, cols: [{ order: ['t1', 't2'], cur: 't2', w: 1 }] },
      ...Object.fromEntries(UNTREEABLE.slice(0, 2).map((doc, i) => [`tab:t${i + 1}`,
        { name: `deep-${i}.json`, path: null, mode: 'tree', dirty: true, schema: null, text: doc.text }])),
    })
    await page.goto('/')
    await page.waitForSelector('body[data-ready="1"]')
    const word = (name: string) => `Tree mode cannot show “${name}”: it is shown in Text mode.`
    // The shown tab is drawn at start; the hidden one when it is first shown.
    expect(await warnings()).toEqual([word('deep-1.json')])
    expect(await current(page)).toEqual({ name: 'deep-1.json', mode: 'text', text: UNTREEABLE[1].text })
    await activePanel(page).getByRole('button', { name: 'tree', exact: true }).click()
    await expect.poll(warnings).toEqual([word('deep-1.json'), word('deep-1.json')])
    await expect(activePanel(page).locator('.jse-text-mode')).toBeVisible()
    expect((await current(page)).mode).toBe('text')
    await page.locator('.tab', { hasText: 'deep-0.json' }).click()
    await expect.poll(warnings).toEqual([word('deep-1.json'), word('deep-1.json'), word('deep-0.json')])
    expect(await current(page)).toEqual({ name: 'deep-0.json', mode: 'text', text: UNTREEABLE[0].text })
    await page.locator('.tab', { hasText: 'deep-1.json' }).click()
    // A document the tree can show switches as before.
    await page.evaluate(() => (window as any).velmorTabs.newTab())
    await page.evaluate(() => {
      const tabs = (window as any).velmorTabs
      tabs.panel(tabs.current()).editor.set({ text: '{"a": [1, 2]}' })
    })
    await activePanel(page).getByRole('button', { name: 'tree', exact: true }).click()
    await expect(activePanel(page).locator('.jse-tree-mode')).toBeVisible()
    expect((await current(page)).mode).toBe('tree')
  })
})

test.describe('documents nested deeper than the engine recurses', () => {
  // Indented text grows with the square of the depth: the formatted case is the shallower one.
  const DEEP = [
    { what: '10,000 nested arrays', text: '['.repeat(10_000) + ']'.repeat(10_000), kind: 'compact' },
    { what: '2,500 nested objects', text: '{"a":'.repeat(2500) + '1' + '}'.repeat(2500), kind: 'formatted' },
  ]
  for (const { what, text, kind } of DEEP) {
    test(`${what}: valid, no repair offered, laid out by the tools and saved ${kind}`, async ({ page, problems }) => {
      void problems
      test.slow()
      const toasts = await watchToasts(page)
      await seed(page, { lang: 'en', saveKind: JSON.stringify(kind) })
      await start(page)
      await choose(page, 'deep.json', text)
      await expect(activePanel(page).locator('.jse-text-mode')).toBeVisible()
      await expect.poll(async () => (await toasts()).map((t) => t.text)).toContain(
        'Tree mode cannot show “deep.json”: it is shown in Text mode.')
      expect(await current(page)).toEqual({ name: 'deep.json', mode: 'text', text })
      await expect(validity(page)).toHaveText('● valid JSON')
      // The text view may offer to format a one-line document; it never offers a repair.
      await expect(activePanel(page).locator('.jse-message', { hasText: /repair/i })).toHaveCount(0)
      const layout = kind === 'compact' ? text : JSON.stringify(JSON.parse(text), null, 2)
      await activePanel(page).locator(`[data-i18n-title="${kind === 'compact' ? 'btn.compact' : 'btn.format'}"]`).click()
      // Megabytes of text for the editor: a loaded machine takes its time.
      await expect.poll(async () => (await current(page)).text === layout, { timeout: 30_000 }).toBe(true)
      await activePanel(page).locator('[data-i18n-title="btn.repair"]').click()
      await expect.poll(async () => (await toasts()).map((t) => t.text)).toContain('valid JSON')
      const downloaded = page.waitForEvent('download')
      await page.keyboard.press('Control+KeyS')
      expect(await readFile((await (await downloaded).path())!, 'utf8')).toBe(layout)
    })
  }
})
