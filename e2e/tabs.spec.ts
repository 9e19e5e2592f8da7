import { test, expect, seed } from './fixtures'
import { launch, profile, readStore, restart, seedStore, snapshot, tabs } from './tabs-helpers'
import type { Page } from '@playwright/test'

// Each test starts Chromium pages of its own; on a busy machine that alone takes a while.
test.describe.configure({ timeout: 120_000 })

const shown = (page: Page) => page.locator('.col-body > .panel.tab-shown')

async function typeInto(page: Page, text: string) {
  const editor = page.locator('.col.focused .panel.tab-shown .cm-content, body[data-columns="1"] .panel.tab-shown .cm-content').first()
  await editor.click()
  await page.keyboard.insertText(text)
}

test.describe('the workspace survives a real restart', () => {
  test('columns, weights, order, the current tab, modes, names and dirty untitled texts come back', async ({ baseURL }) => {
    test.setTimeout(180_000)
    const prof = profile()
    let s = await launch(prof.dir, baseURL!)
    try {
      const { page } = s
      await page.keyboard.press('Control+KeyT')
      await typeInto(page, '{"kept": [1, 2, 3]}')
      const typed = await tabs<string>(page, 'current')
      await page.keyboard.press('Control+KeyT')
      const renamed = await tabs<string>(page, 'current')
      await tabs(page, 'rename', renamed)
      await page.locator('.tab-rename').fill('renamed.json')
      await page.keyboard.press('Enter')
      await shown(page).getByRole('button', { name: /^(table|Таблица)$/ }).click()
      await tabs(page, 'moveToNewColumn', renamed)
      await tabs(page, 'activate', typed)
      const before = await snapshot(page)
      expect(before.columns).toHaveLength(2)
      expect(before.tabs[typed]).toMatchObject({ dirty: true, mode: 'text' })
      expect(before.tabs[renamed]).toMatchObject({ name: 'renamed.json', mode: 'table' })

      s = await restart(s, prof.dir, baseURL!)
      const after = await snapshot(s.page)
      expect(after).toEqual(before)
      await expect(s.page.locator('.col').first().locator('.tab.active .tab-name')).toHaveText('Без имени 1')
      await expect(s.page.locator('.tab.dirty')).toHaveCount(1)
      // New tabs never take a stored id.
      await s.page.keyboard.press('Control+KeyT')
      const fresh = await tabs<string>(s.page, 'current')
      expect(Object.keys(before.tabs)).not.toContain(fresh)
      expect(s.problems).toEqual([])
    } finally {
      await s.ctx.close()
      prof.dispose()
    }
  })

  test('the legacy two-panel documents become tabs only when nothing is restored, and stay', async ({ baseURL }) => {
    test.setTimeout(180_000)
    const prof = profile()
    let s = await launch(prof.dir, baseURL!, async (page) => {
      await page.evaluate(() => {
        localStorage.setItem('velmor.doc.left', '{"side":"left"}')
        localStorage.setItem('velmor.doc.right', '{"side":"right"}')
      })
    })
    try {
      const first = await snapshot(s.page)
      expect(Object.values(first.tabs).map((t: any) => JSON.parse(t.text).side)).toEqual(['left', 'right'])
      expect(first.current).toBe(first.columns[0].order[0])

      s = await restart(s, prof.dir, baseURL!)
      const second = await snapshot(s.page)
      expect(second.columns).toEqual(first.columns)
      expect(await s.page.evaluate(() => [localStorage.getItem('velmor.doc.left'), localStorage.getItem('velmor.doc.right')]))
        .toEqual(['{"side":"left"}', '{"side":"right"}'])
    } finally {
      await s.ctx.close()
      prof.dispose()
    }
  })
})

test('a footer link waits for the workspace to be stored before it leaves the page', async ({ app }) => {
  test.setTimeout(90_000)
  await app.keyboard.press('Control+KeyT')
  const id = await tabs<string>(app, 'current')
  await typeInto(app, '{"typed": "just now"}')
  // Well within the autosave delay: only the flush before leaving can have stored it.
  await app.locator('.site-footer a').first().click()
  await app.waitForURL('**/about.html')
  await app.locator('header a[href="/"]').first().click()
  await app.waitForFunction(() => document.body.dataset.ready === '1')
  expect((await snapshot(app)).tabs[id]).toMatchObject({ dirty: true, text: '{"typed": "just now"}' })
})

test('typing that the editor has not reported yet is stored by a flush and counts for quitting', async ({ app }) => {
  await app.keyboard.press('Control+KeyT')
  const id = await tabs<string>(app, 'current')
  await typeInto(app, '{"typed": "just now"}')
  // At once, well before the editor reports the change or autosave runs.
  const quietQuit = await app.evaluate(async () => {
    const api = (window as any).velmorTabs
    await api.flush()
    return api.panel(api.current()).dirty
  })
  expect(quietQuit).toBe(true)
  const stored = await readStore(app)
  expect(stored['tab:' + id]).toMatchObject({ dirty: true, text: '{"typed": "just now"}' })
})

test('two quick edits are stored in order, the later one last', async ({ app }) => {
  const id = await tabs<string>(app, 'current')
  await app.evaluate((tid) => {
    const api = (window as any).velmorTabs
    const p = api.panel(tid)
    api.persist(p, '{"n":1}')
    api.persist(p, '{"n":2}')
    return api.flush()
  }, id)
  const stored = await readStore(app)
  expect(stored['tab:' + id].text).toBe('{"n":2}')
  expect(stored.meta).toMatchObject({ v: 2, active: id })
})

test('a closed tab\'s record is gone after the flush, and closing the last tab leaves an empty one', async ({ app }) => {
  await app.keyboard.press('Control+KeyT')
  const id = await tabs<string>(app, 'current')
  await tabs(app, 'flush')
  expect(Object.keys(await readStore(app))).toContain('tab:' + id)
  expect(await tabs(app, 'closeTab', id)).toBe(true)
  await tabs(app, 'flush')
  const stored = await readStore(app)
  expect(Object.keys(stored)).not.toContain('tab:' + id)
  expect(stored.meta.cols[0].order).not.toContain(id)

  for (const tid of await tabs<string[]>(app, 'order')) await tabs(app, 'closeTab', tid, { force: true })
  const snap = await snapshot(app)
  expect(Object.values(snap.tabs)).toEqual([{ name: 'Без имени 1', mode: 'text', dirty: false, text: '' }])
})

test('a tab known only by its path is reported missing in a plain browser and dropped', async ({ page, problems }) => {
  void problems
  await seed(page, {})
  await seedStore(page, {
    meta: { v: 2, seq: 2, active: 't1', focus: 0, cols: [{ order: ['t1', 't2'], cur: 't1', w: 1 }] },
    'tab:t1': { name: 'gone.json', path: '/nowhere/gone.json', mode: 'tree', dirty: false, schema: null },
    'tab:t2': { name: 'kept.json', path: null, mode: 'text', dirty: true, schema: null, text: '{"kept":true}' },
  })
  await page.goto('/')
  await page.waitForSelector('body[data-ready="1"]')
  await expect(page.locator('.toast-warn')).toContainText('/nowhere/gone.json')
  const snap = await snapshot(page)
  expect(snap.columns.map((c: { order: string[] }) => c.order)).toEqual([['t2']])
  expect(snap.tabs.t2).toMatchObject({ name: 'kept.json', dirty: true, text: '{"kept":true}' })
  await tabs(page, 'flush')
  expect(Object.keys(await readStore(page)).sort()).toEqual(['meta', 'tab:t2'])
})

test('a restored tab that is not shown gets its editor only when it is first shown', async ({ page, problems }) => {
  void problems
  await seed(page, {})
  const record = (name: string, text: string) => ({ name, path: null, mode: 'tree', dirty: false, schema: null, text })
  await seedStore(page, {
    meta: { v: 2, seq: 4, active: 't3', focus: 1, cols: [{ order: ['t1', 't2'], cur: 't1', w: 1 }, { order: ['t3', 't4'], cur: 't3', w: 1 }] },
    'tab:t1': record('shown.json', '{"shown": 1}'),
    'tab:t2': record('hidden.json', '{"hidden": [1, 2]}'),
    'tab:t3': record('right.json', '{"right": 3}'),
    'tab:t4': record('later.json', '{"later": [4]}'),
  })
  await page.goto('/')
  await page.waitForSelector('body[data-ready="1"]')
  const editors = () => page.evaluate(() => {
    const api = (window as any).velmorTabs
    return Object.fromEntries(api.order().map((id: string) => [id, Boolean(api.panel(id).editor)]))
  })
  const tree = (id: string) => page.locator(`.panel[data-side="${id}"].tab-shown .jse-tree-mode`)
  expect(await editors()).toEqual({ t1: true, t2: false, t3: true, t4: false })
  await expect(page.locator('.panel[data-side="t2"] .jse-main, .panel[data-side="t4"] .jse-main')).toHaveCount(0)
  // Its tab tells what it holds without an editor.
  expect((await snapshot(page)).tabs.t2).toMatchObject({ name: 'hidden.json', dirty: false, text: '{"hidden": [1, 2]}' })
  // Shown because the tab before it in its column closed, while another column is current.
  await tabs(page, 'closeTab', 't1')
  await expect(tree('t2')).toContainText('hidden')
  // Shown by its own tab.
  await page.locator('.tab', { hasText: 'later.json' }).click()
  await expect(tree('t4')).toContainText('later')
  expect(await editors()).toEqual({ t2: true, t3: true, t4: true })
})

test('restore stores nothing until the arrangement is complete, then the meta once, then the deletions', async ({ page, problems }) => {
  void problems
  await page.addInitScript(() => {
    const log: string[] = []
    ;(window as any).__writes = log
    const put = IDBObjectStore.prototype.put
    const del = IDBObjectStore.prototype.delete
    IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
      log.push('put ' + String(key))
      return put.call(this, value, key)
    }
    IDBObjectStore.prototype.delete = function (this: IDBObjectStore, key: IDBValidKey | IDBKeyRange) {
      log.push('del ' + String(key))
      return del.call(this, key)
    }
  })
  await seed(page, {})
  await seedStore(page, {
    meta: { v: 2, seq: 3, active: 't3', focus: 1, cols: [{ order: ['t1'], cur: 't1', w: 2 }, { order: ['t2', 't3'], cur: 't3', w: 1 }] },
    'tab:t1': { name: 'gone.json', path: '/nowhere/gone.json', mode: 'tree', dirty: false, schema: null },
    'tab:t2': { name: 'two', path: null, mode: 'text', dirty: false, schema: null, text: '[2]' },
    'tab:t3': { name: 'three', path: null, mode: 'text', dirty: true, schema: null, text: '[3]' },
    'tab:t8': { name: 'unlisted', path: null, mode: 'text', dirty: true, schema: null, text: '[8]' },
    'tab:t9': { name: 'nothing to restore', path: null, mode: 'text', dirty: false, schema: null },
  })
  await page.goto('/')
  await page.waitForSelector('body[data-ready="1"]')
  await tabs(page, 'flush')
  const writes = await page.evaluate(() => (window as any).__writes as string[])
  // The flush adds one more meta; before it, restore wrote the meta exactly once, before any deletion.
  expect(writes).toEqual(['put meta', 'del tab:t1', 'del tab:t9', 'put meta'])
  const stored = await readStore(page)
  // A record the meta does not list is someone's text: it comes back, last, and is listed now.
  expect(stored.meta).toMatchObject({ active: 't3', focus: 0, cols: [{ order: ['t2', 't3', 't8'], cur: 't3', w: 1 }] })
  expect(stored['tab:t8']).toMatchObject({ dirty: true, text: '[8]' })
})

test('a damaged meta deletes nothing: stored tabs come back and new ids pass them', async ({ page, problems }) => {
  void problems
  await seed(page, {})
  await seedStore(page, {
    meta: 'damaged',
    'tab:t7': { name: 'seven.json', path: null, mode: 'text', dirty: true, schema: null, text: '[7]' },
  })
  await page.goto('/')
  await page.waitForSelector('body[data-ready="1"]')
  expect((await snapshot(page)).tabs.t7).toMatchObject({ name: 'seven.json', text: '[7]', dirty: true })
  await page.keyboard.press('Control+KeyT')
  expect(await tabs(page, 'current')).toBe('t8')
})

test('a switch between tabs leaves the tabs it does not touch as they were', async ({ app }) => {
  for (let i = 0; i < 3; i++) await app.keyboard.press('Control+KeyT')
  const order = await tabs<string[]>(app, 'order')
  expect(order.length).toBe(4)
  const [from, to] = [order[3], order[1]]
  await expect(app.locator(`.tab[data-id="${from}"]`)).toHaveAttribute('aria-selected', 'true')
  const touched = await app.evaluate(async ([to]) => {
    const changed = new Set<string>()
    const note = (list: MutationRecord[]) => {
      for (const m of list) {
        const tab = (m.target instanceof Element ? m.target : m.target.parentElement)?.closest<HTMLElement>('.tab')
        if (tab) changed.add(`${tab.dataset.id} ${m.type} ${m.attributeName ?? ''}`.trim())
      }
    }
    const seen = new MutationObserver(note)
    seen.observe(document.querySelector('.tabs-scroll')!, { subtree: true, childList: true, attributes: true, characterData: true })
    ;(window as any).velmorTabs.activate(to)
    await new Promise((done) => requestAnimationFrame(done))
    note(seen.takeRecords())
    seen.disconnect()
    return [...changed].sort()
  }, [to])
  // Only the tab left and the tab shown change, and only in what showing them means.
  for (const change of touched) expect(change).toMatch(new RegExp(`^(${from}|${to}) attributes (class|aria-selected|tabindex)$`))
})

test('a hidden tab is out of sight and out of reach, and a tab takes the keys as soon as it is shown', async ({ app }) => {
  await app.keyboard.press('Control+KeyT')
  const [first, second] = await tabs<string[]>(app, 'order')
  const reach = (id: string) => app.evaluate((id) => {
    const el = (window as any).velmorTabs.panel(id).el as HTMLElement
    const button = el.querySelector<HTMLElement>('button')!
    button.focus()
    return { inert: el.inert, focused: document.activeElement === button, right: el.getBoundingClientRect().right }
  }, id)
  await expect.poll(() => reach(first)).toEqual(expect.objectContaining({ inert: true, focused: false }))
  expect((await reach(first)).right).toBeLessThanOrEqual(0)
  expect(await reach(second)).toEqual(expect.objectContaining({ inert: false, focused: true }))
  // Shown, left and shown again before a frame is drawn: only the tab left at the end is made
  // inert once it is.
  const atOnce = await app.evaluate(([first, second]) => {
    const t = (window as any).velmorTabs
    t.activate(first, { focus: false })
    const el = t.panel(first).el as HTMLElement
    const button = el.querySelector<HTMLElement>('button')!
    button.focus()
    const focused = document.activeElement === button
    t.activate(second, { focus: false })
    t.activate(first, { focus: false })
    return focused
  }, [first, second])
  expect(atOnce).toBe(true)
  await expect.poll(() => reach(second)).toEqual(expect.objectContaining({ inert: true, focused: false }))
  expect(await reach(first)).toEqual(expect.objectContaining({ inert: false, focused: true }))
})

test.describe('the status bar tells what the store really did', () => {
  for (const { what, reason, breakStore } of [
    { what: 'cannot be opened', reason: 'хранилище браузера (IndexedDB) недоступно', breakStore: 'open' },
    { what: 'is missing', reason: 'хранилище браузера (IndexedDB) недоступно', breakStore: 'missing' },
    { what: 'does not answer', reason: 'хранилище браузера не ответило вовремя', breakStore: 'silent' },
    { what: 'cannot be read', reason: 'сохранённые вкладки не удалось прочитать', breakStore: 'read' },
  ]) {
    test(`with a database that ${what} the workspace works and says, before anything is typed, why nothing is kept`, async ({ page, problems }) => {
      void problems
      await page.addInitScript((how) => {
        if (how === 'open') {
          IDBFactory.prototype.open = function () {
            throw new DOMException('denied', 'SecurityError')
          }
        } else if (how === 'missing') Object.defineProperty(window, 'indexedDB', { value: undefined })
        else if (how === 'silent') IDBFactory.prototype.open = function () { return {} as IDBOpenDBRequest }
        else {
          IDBObjectStore.prototype.getAll = function () {
            throw new DOMException('broken', 'UnknownError')
          }
        }
        // Every warning shown, also one that has timed out since.
        ;(window as any).__warnings = 0
        new MutationObserver((list) => {
          for (const m of list) for (const n of m.addedNodes) if ((n as Element).classList?.contains('toast-warn')) (window as any).__warnings++
        }).observe(document, { childList: true, subtree: true })
      }, breakStore)
      await page.goto('/')
      await page.waitForSelector('body[data-ready="1"]')
      await expect(page.locator('.toast-warn')).toHaveText(new RegExp('не будут сохранены до следующего запуска: ' + reason.replace(/[()]/g, '\\$&')))
      await expect(shown(page).locator('.st-save')).toHaveText('не сохранено: ' + reason)
      await page.keyboard.press('Control+KeyT')
      expect((await tabs<string[]>(page, 'order')).length).toBe(2)
      await expect(shown(page).locator('.st-save')).toHaveText('не сохранено: ' + reason)
      expect(await tabs(page, 'flush')).toBe(false)
      expect(await page.evaluate(() => (window as any).__warnings)).toBe(1)
    })
  }

  test('a refused write shows "not saved" with one warning, and quitting without saving asks again', async ({ app }) => {
    await app.evaluate(() => {
      const put = IDBObjectStore.prototype.put
      ;(window as any).__refuse = true
      ;(window as any).__refused = 0
      // Every warning shown, also one that has timed out since.
      ;(window as any).__warnings = 0
      new MutationObserver((list) => {
        for (const m of list) for (const n of m.addedNodes) if ((n as Element).classList?.contains('toast-warn')) (window as any).__warnings++
      }).observe(document.getElementById('toasts')!, { childList: true })
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: [unknown, IDBValidKey?]) {
        if ((window as any).__refuse) {
          ;(window as any).__refused++
          throw new DOMException('quota', 'QuotaExceededError')
        }
        return put.apply(this, args)
      }
    })
    await app.keyboard.press('Control+KeyT')
    await typeInto(app, '{"x": 1}')
    const status = shown(app).locator('.st-save')
    const warnings = () => app.evaluate(() => (window as any).__warnings as number)
    await expect(status).toHaveText('не сохранено: превышен объём хранилища')
    await expect.poll(warnings).toBe(1)
    const refused = () => app.evaluate(() => (window as any).__refused as number)
    const before = await refused()
    await typeInto(app, ' ')
    // The next write was refused too, and still there is only the one warning.
    await expect.poll(refused).toBeGreaterThan(before)
    expect(await warnings()).toBe(1)

    const answer = app.evaluate(() => (window as any).velmorTabs.confirmQuit())
    await app.locator('#modal').getByRole('button', { name: 'Не сохранять' }).click()
    await expect(app.locator('#modal .note.bad')).toHaveText('не сохранено: превышен объём хранилища')
    await app.locator('#modal').getByRole('button', { name: 'Отмена' }).click()
    expect(await answer).toBe(false)

    await app.evaluate(() => { (window as any).__refuse = false })
    await typeInto(app, ' ')
    await expect(status).toHaveText('сохранено локально')
  })
})

test('a write refused for another reason than the quota says so, in the status bar, the warning and the quit question', async ({ app }) => {
  await app.evaluate(() => {
    ;(window as any).__warnings = []
    new MutationObserver((list) => {
      for (const m of list) for (const n of m.addedNodes) if ((n as Element).classList?.contains('toast-warn')) (window as any).__warnings.push(n.textContent)
    }).observe(document.getElementById('toasts')!, { childList: true })
    IDBObjectStore.prototype.put = function () {
      throw new DOMException('the disk is failing', 'UnknownError')
    }
  })
  await app.keyboard.press('Control+KeyT')
  await typeInto(app, '{"x": 1}')
  const refused = 'не сохранено: хранилище браузера отказало в записи'
  await expect(shown(app).locator('.st-save')).toHaveText(refused)
  await expect.poll(() => app.evaluate(() => (window as any).__warnings as string[])).toEqual([expect.stringContaining(refused)])
  const answer = app.evaluate(() => (window as any).velmorTabs.confirmQuit())
  await app.locator('#modal').getByRole('button', { name: 'Не сохранять' }).click()
  await expect(app.locator('#modal .note.bad')).toHaveText(refused)
  await app.locator('#modal').getByRole('button', { name: 'Отмена' }).click()
  expect(await answer).toBe(false)
})

test('a rename started before the new tab takes the focus keeps its field', async ({ app }) => {
  // The clock stands still, so the rename certainly comes before the new tab's deferred focus.
  await app.clock.install()
  await app.clock.pauseAt(Date.now() + 60_000)
  const id = await app.evaluate(() => {
    const api = (window as any).velmorTabs
    const p = api.newTab()
    api.rename(p.side)
    return p.side as string
  })
  const field = app.locator('.tab-rename')
  await expect(field).toBeFocused()
  await app.clock.runFor(1000)
  await expect(field).toBeFocused()
  await field.fill('kept.json')
  await app.keyboard.press('Enter')
  await expect(app.locator(`.tab[data-id="${id}"] .tab-name`)).toHaveText('kept.json')
  await app.clock.resume()
  const tab = await snapshot(app)
  expect(tab.tabs[id]).toMatchObject({ name: 'kept.json', text: '', dirty: false })
})

test('files opened together go in their order after the tab shown before each, reuse a pristine tab and an open file, and show the last', async ({ app }) => {
  const welcome = await tabs<string>(app, 'current')
  const f = await tabs<string>(app, 'createTab', { text: '{"f":1}', name: 'f.json', path: '/w/f.json' })
  const pristine = await tabs<string>(app, 'newTab')
  const opened = await app.evaluate(() => (window as any).velmorTabs.openFiles(
    ['x', 'f', 'y', 'z'].map((n) => ({ text: `{"${n}":2}`, name: n + '.json', path: `/w/${n}.json` }))).map((p: any) => p.side))
  const [, , y, z] = opened
  expect(opened.slice(0, 2)).toEqual([pristine, f])
  await tabs(app, 'flush')
  const snap = await snapshot(app)
  expect(snap.columns[0].order).toEqual([welcome, f, y, z, pristine])
  expect([snap.current, snap.columns[0].cur]).toEqual([z, z])
  expect(snap.tabs[pristine]).toMatchObject({ name: 'x.json', dirty: false, text: '{"x":2}' })
  expect(snap.tabs[f].text).toBe('{"f":1}')
  await expect(app.locator('.tab .tab-name')).toHaveText(['document.json', 'f.json', 'y.json', 'z.json', 'x.json'])
  await expect(app.locator('section.panel.tab-shown .doc-name')).toHaveText('z.json')
  expect((await readStore(app)).meta.cols[0].order).toEqual([welcome, f, y, z, pristine])
})
