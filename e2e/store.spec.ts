import { test, expect, seed } from './fixtures'
import { readStore, seedStore, snapshot, tabs } from './tabs-helpers'
import type { Page } from '@playwright/test'

// Each test starts Chromium pages of its own; on a busy machine that alone takes a while.
test.describe.configure({ timeout: 120_000 })

const shown = (page: Page) => page.locator('.col-body > .panel.tab-shown')

async function typeInto(page: Page, text: string) {
  const editor = shown(page).locator('.cm-content').first()
  await editor.click()
  await page.keyboard.insertText(text)
}

async function ready(page: Page) {
  await page.goto('/')
  await page.waitForSelector('body[data-ready="1"]')
}

test('a second page of the workspace keeps nothing and overwrites nothing until the first one closes, then keeps the workspace', async ({ page, problems }) => {
  const second = await page.context().newPage()
  second.on('pageerror', (err) => problems.push('second page error: ' + err.message))
  await ready(page)
  await ready(second)
  await expect(second.locator('.toast-warn')).toContainText('рабочая область уже открыта в другом окне или вкладке браузера')
  await expect(shown(second).locator('.st-save')).toHaveText('не сохранено: рабочая область уже открыта в другом окне или вкладке браузера')
  await expect(page.locator('.toast-warn')).toHaveCount(0)

  // Both make a tab, as people do with two windows.
  await page.bringToFront()
  await page.keyboard.press('Control+KeyT')
  await typeInto(page, '{"from": "first"}')
  await second.bringToFront()
  await second.keyboard.press('Control+KeyT')
  await typeInto(second, '{"from": "second"}')
  expect(await tabs(second, 'flush')).toBe(false)
  expect(await tabs(page, 'flush')).toBe(true)
  const stored = await readStore(page)
  expect(Object.values(stored).map((v) => (v as { text?: string }).text)).toContain('{"from": "first"}')
  expect(Object.values(stored).map((v) => (v as { text?: string }).text)).not.toContain('{"from": "second"}')

  // Until the workspace is its own, leaving the second page asks first (it would drop the typing).
  const asks = (p: Page) => p.evaluate(() => {
    const e = new Event('beforeunload', { cancelable: true })
    window.dispatchEvent(e)
    return e.defaultPrevented
  })
  expect(await asks(second)).toBe(true)
  expect(await asks(page)).toBe(false)

  // Once the first page is gone, the second one keeps the workspace, with the first page's tabs
  // read again and its own typing beside them.
  await page.close()
  await expect(shown(second).locator('.st-save')).toHaveText('сохранено локально')
  await expect(second.locator('.toast-warn')).toHaveCount(0)
  const bothTexts = async () => Object.values((await snapshot(second)).tabs).map((t) => t.text)
  expect(await bothTexts()).toEqual(expect.arrayContaining(['{"from": "first"}', '{"from": "second"}']))
  expect(await asks(second)).toBe(false)
  expect(await tabs(second, 'flush')).toBe(true)
  const kept = Object.values(await readStore(second)).map((v) => (v as { text?: string }).text)
  expect(kept).toEqual(expect.arrayContaining(['{"from": "first"}', '{"from": "second"}']))

  await second.reload()
  await second.waitForSelector('body[data-ready="1"]')
  await expect(second.locator('.toast-warn')).toHaveCount(0)
  expect(await bothTexts()).toEqual(expect.arrayContaining(['{"from": "first"}', '{"from": "second"}']))
  await expect(shown(second).locator('.st-save')).toHaveText('сохранено локально')
})

test('the quit question names the changes that are too large to be kept, and promises nothing for them', async ({ app }) => {
  const big = await app.evaluate(() => {
    const api = (window as any).velmorTabs
    const p = api.openDoc({ text: '{"big": true}', name: 'big.json', mode: 'text' })
    // What autosave hands the store for a document one character over the limit.
    api.persist(p, 'x'.repeat(67_108_864 + 1))
    return p.side as string
  })
  const answer = app.evaluate(() => (window as any).velmorTabs.confirmQuit())
  const modal = app.locator('#modal')
  await expect(modal).toContainText('Есть несохранённые изменения: «big.json».')
  await expect(modal.locator('.quit-lost')).toHaveText('Эти изменения не откроются при следующем запуске и пропадут, если не сохранить их в файл: «big.json».')
  await expect(modal).not.toContainText('откроются при следующем запуске.')
  await modal.getByRole('button', { name: 'Отмена' }).click()
  expect(await answer).toBe(false)

  // Beside a change that is kept, the promise stays for that one only.
  await app.keyboard.press('Control+KeyT')
  await typeInto(app, '{"small": 1}')
  const both = app.evaluate(() => (window as any).velmorTabs.confirmQuit())
  await expect(modal).toContainText('вкладки с несохранёнными изменениями откроются при следующем запуске')
  await expect(modal.locator('.quit-lost')).toHaveText(/: «big\.json»\.$/)
  await modal.getByRole('button', { name: 'Не сохранять' }).click()
  expect(await both).toBe(true)
  const stored = await readStore(app)
  expect(stored['tab:' + big]).not.toHaveProperty('text')
})

test('a large record is written only after the document it holds was painted, and comes back whole', async ({ page, problems }) => {
  void problems
  await page.addInitScript(() => {
    const w = window as any
    w.__bigWrites = []
    w.__painted = false
    const tick = () => {
      // A frame that runs with the tree in the page paints it.
      if (document.querySelector('.panel.tab-shown .jse-tree-mode .jse-key')?.textContent === 'big') w.__painted = true
      requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)
    const put = IDBObjectStore.prototype.put
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: any, key?: IDBValidKey) {
      const text = value?.text
      const size = typeof text === 'string' ? text.length : text instanceof Blob ? text.size : 0
      if (size > 1_000_000) w.__bigWrites.push({ key: String(key), painted: w.__painted })
      return put.call(this, value, key)
    }
    // A file that takes a while to read, as on a slow disk or a loaded machine: the page may draw
    // while it is read, before its tab exists.
    const read = Blob.prototype.arrayBuffer
    Blob.prototype.arrayBuffer = function (this: Blob) {
      return new Promise((ok) => setTimeout(ok, 200)).then(() => read.call(this))
    }
  })
  await ready(page)
  const text = JSON.stringify({ big: 'x'.repeat(3_000_000) })
  await page.setInputFiles('#file-input', { name: 'big.json', mimeType: 'application/json', buffer: Buffer.from(text) })
  await expect(shown(page).locator('.jse-tree-mode .jse-key').first()).toHaveText('big', { timeout: 60_000 })
  await expect.poll(() => page.evaluate(() => (window as any).__bigWrites.length)).toBe(1)
  const [write] = await page.evaluate(() => (window as any).__bigWrites)
  expect(write.painted).toBe(true)

  expect(await tabs(page, 'flush')).toBe(true)
  await page.reload()
  await page.waitForSelector('body[data-ready="1"]')
  const id = write.key.slice('tab:'.length)
  const length = await page.evaluate((tab) => (window as any).velmorTabs.panel(tab).lastText.length, id)
  expect(length).toBe(text.length)
})

test('tabs stored under ids the workspace cannot use come back under new ones, and the others with them', async ({ page, problems }) => {
  void problems
  await seed(page, {})
  const rec = (name: string) => ({ name, path: null, mode: 'text', dirty: true, schema: null, text: '"' + name + '"' })
  await seedStore(page, {
    meta: { v: 2, seq: 2, active: 'left', focus: 0, cols: [{ order: ['t1', 'left', 'right', 't2'], cur: 'right', w: 1 }] },
    'tab:t1': rec('one'), 'tab:left': rec('L'), 'tab:right': rec('R'), 'tab:t2': rec('two'),
  })
  await ready(page)
  await expect(page.locator('.toast-error')).toHaveCount(0)
  const snap = await snapshot(page)
  expect(snap.columns[0].order).toEqual(['t1', 't3', 't4', 't2'])
  expect(snap.current).toBe('t3')
  expect(snap.columns[0].cur).toBe('t3')
  expect(Object.values(snap.tabs).map((t) => t.text)).toEqual(['"one"', '"L"', '"R"', '"two"'])
  await tabs(page, 'flush')
  const stored = await readStore(page)
  expect(Object.keys(stored).sort()).toEqual(['meta', 'tab:t1', 'tab:t2', 'tab:t3', 'tab:t4'])
  expect(stored['tab:t3']).toMatchObject({ name: 'L', text: '"L"', dirty: true })
})

/** Holds the app page's opening of the workspace store until `__openStore()` is called. */
async function holdStoreOpening(page: Page) {
  await page.addInitScript(() => {
    if (location.pathname !== '/') return
    const w = window as any
    w.__storeAsked = false
    let release: (() => void) | null = null
    let held = true
    w.__openStore = () => {
      held = false
      release?.()
    }
    const open = IDBFactory.prototype.open
    IDBFactory.prototype.open = function (this: IDBFactory, ...args: [string, number?]) {
      const req = open.apply(this, args)
      if (!held) return req
      w.__storeAsked = true
      let handler: ((e: Event) => void) | null = null
      Object.defineProperty(req, 'onsuccess', { configurable: true, get: () => handler, set: (h) => { handler = h } })
      req.addEventListener('success', (e) => {
        const go = () => handler?.call(req, e)
        if (held) release = go
        else go()
      })
      return req
    }
  })
}

test.describe('a tab asked for while the restore reads the store', () => {
  for (const keys of [['Control+KeyT'], ['Control+KeyT', 'Control+KeyW'], ['Control+KeyT', 'Control+KeyT']]) {
    test(`takes no stored id and deletes no stored record: ${keys.join(', ')}`, async ({ page, problems }) => {
      void problems
      await seed(page, {})
      await seedStore(page, {
        meta: { v: 2, seq: 1, active: 't1', focus: 0, cols: [{ order: ['t1'], cur: 't1', w: 1 }] },
        'tab:t1': { name: 'kept.json', path: null, mode: 'text', dirty: true, schema: null, text: '{"kept": true}' },
      })
      await holdStoreOpening(page)
      await page.goto('/')
      await page.waitForFunction(() => (window as any).__storeAsked === true)
      for (const key of keys) await page.keyboard.press(key)
      await page.evaluate(() => (window as any).__openStore())
      await page.waitForSelector('body[data-ready="1"]')

      const made = keys.filter((k) => k === 'Control+KeyT').length
      const snap = await snapshot(page)
      const order = snap.columns.flatMap((c: { order: string[] }) => c.order)
      expect(new Set(order).size).toBe(order.length)
      expect(order).toHaveLength(1 + made)
      expect(order[0]).toBe('t1')
      expect(snap.tabs.t1).toMatchObject({ name: 'kept.json', text: '{"kept": true}' })
      // The tab asked for last is the one shown, as after any New tab.
      expect(snap.current).toBe(order.at(-1))
      const panelsPerColumn = await page.locator('.col-body').evaluateAll((bodies) => bodies.map((b) => b.querySelectorAll(':scope > .panel').length))
      expect(panelsPerColumn).toEqual(snap.columns.map((c: { order: string[] }) => c.order.length))

      expect(await tabs(page, 'flush')).toBe(true)
      const stored = await readStore(page)
      expect(stored['tab:t1']).toMatchObject({ name: 'kept.json', text: '{"kept": true}' })
      const listed = (stored.meta.cols as Array<{ order: string[] }>).flatMap((c) => c.order)
      expect(listed).toEqual(order)
    })
  }
})

test('a tab whose move to a new key is refused keeps its old record, and comes back once', async ({ page, problems }) => {
  void problems
  await seed(page, {})
  await seedStore(page, {
    meta: { v: 2, seq: 1, active: 't1', focus: 0, cols: [{ order: ['t1', 'left'], cur: 't1', w: 1 }] },
    'tab:t1': { name: 'one', path: null, mode: 'text', dirty: true, schema: null, text: '"one"' },
    'tab:left': { name: 'L', path: null, mode: 'text', dirty: true, schema: null, text: '"L"' },
  })
  // The first page load finds the storage full for the new key; the reload does not.
  await page.addInitScript(() => {
    if (location.pathname !== '/' || sessionStorage.getItem('refused')) return
    const put = IDBObjectStore.prototype.put
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: any, key?: IDBValidKey) {
      if (key === 'tab:t2') {
        sessionStorage.setItem('refused', '1')
        throw new DOMException('The storage is full', 'QuotaExceededError')
      }
      return put.call(this, value, key)
    }
  })
  await ready(page)
  expect((await snapshot(page)).columns[0].order).toEqual(['t1', 't2'])
  expect(await tabs(page, 'flush')).toBe(false)
  const refused = await readStore(page)
  expect(refused['tab:left']).toMatchObject({ name: 'L', text: '"L"' })
  expect(refused).not.toHaveProperty('tab:t2')

  await page.reload()
  await page.waitForSelector('body[data-ready="1"]')
  const names = async () => Object.values((await snapshot(page)).tabs).map((t) => t.name)
  expect(await names()).toEqual(['one', 'L'])
  expect(await tabs(page, 'flush')).toBe(true)
  // The old key goes once the new one is stored.
  const moved = 'tab:' + (await snapshot(page)).columns[0].order[1]
  await expect.poll(async () => Object.keys(await readStore(page)).sort()).toEqual(['meta', 'tab:t1', moved].sort())
  expect((await readStore(page))[moved]).toMatchObject({ name: 'L', text: '"L"' })
  await page.reload()
  await page.waitForSelector('body[data-ready="1"]')
  expect(await names()).toEqual(['one', 'L'])
})
