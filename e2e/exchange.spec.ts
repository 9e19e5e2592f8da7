import { readFile } from 'node:fs/promises'
import type { Page } from '@playwright/test'
import { test, expect, seed, start, addRoute } from './fixtures'

const SAMPLE = '{"id":18800000000000000123,"tags":["a","b"],"nested":{"ok":true,"n":1.50}}'

// What the served documents saw: request paths and their cookie headers, and aborted requests.
const seen: Array<{ url: string; cookie: string | undefined }> = []
const aborted: string[] = []
let slowAnswers = 0
// Slow answers wait here until the test lets them go.
const held: Array<() => void> = []

addRoute(async (req, res) => {
  if (!req.url?.startsWith('/remote/')) return false
  seen.push({ url: req.url, cookie: req.headers.cookie })
  const path = req.url.split('?')[0]
  if (path === '/remote/missing.json') {
    res.writeHead(404, { 'content-type': 'text/plain' })
    res.end('no')
  } else if (path === '/remote/table.json') {
    res.writeHead(200, { 'content-type': 'text/csv; charset=utf-8' })
    res.end('a,b\n1,2\n')
  } else if (path === '/remote/slow.json') {
    // Answers only when the test lets it; the page may have given up on it by then.
    let gone = false
    res.on('close', () => {
      if (!res.writableEnded) {
        gone = true
        aborted.push(path)
      }
    })
    await new Promise<void>((r) => held.push(r))
    if (!gone) {
      slowAnswers++
      res.writeHead(200, { 'content-type': 'application/json' })
      res.end('{"late":true}')
    }
  } else {
    // Everything else is JSON with a UTF-8 byte-order mark.
    res.writeHead(200, { 'content-type': 'application/json' })
    res.end(Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('{"from":"' + path + '"}')]))
  }
  return true
})

const tabNames = (page: Page) => page.locator('.tab .tab-name')
const activePanel = (page: Page) => page.locator('section.panel.active')

/** The current tab's text as the editor holds it. */
function currentText(page: Page): Promise<string> {
  return page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const c = tabs.panel(tabs.current()).editor.get()
    return c.text ?? JSON.stringify(c.json)
  })
}

function utf16(text: string, bigEndian: boolean): Buffer {
  const le = Buffer.from(text, 'utf16le')
  if (bigEndian) le.swap16()
  return Buffer.concat([Buffer.from(bigEndian ? [0xfe, 0xff] : [0xff, 0xfe]), le])
}

test('a chosen file and a dropped file open as tabs, decoded by their byte-order mark', async ({ app }) => {
  const doc = '{"город":"Тверь","n":18800000000000000123}'
  for (const round of [1, 2]) {
    // Choosing the same file again still opens it.
    const chooser = app.waitForEvent('filechooser')
    await activePanel(app).locator('[data-i18n-title="btn.open"]').click()
    await (await chooser).setFiles({ name: 'le.json', mimeType: 'application/json', buffer: utf16(doc, false) })
    await expect(tabNames(app)).toHaveCount(1 + round)
  }
  await expect(app.locator('.toast').filter({ hasText: 'Загружено: le.json' }).first()).toBeVisible()
  await expect(app.locator('.tab.active .tab-name')).toHaveText('le.json')
  expect(await currentText(app)).toBe(doc)

  const be = [...utf16(doc, true)]
  await app.evaluate((bytes) => {
    const dt = new DataTransfer()
    dt.items.add(new File([new Uint8Array(bytes)], 'be.json', { type: '' }))
    document.querySelector('.topbar')!.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
  }, be)
  await expect(app.locator('.tab.active .tab-name')).toHaveText('be.json')
  expect(await currentText(app)).toBe(doc)
  await expect(app.locator('.tab.active')).not.toHaveClass(/dirty/)
  await expect(activePanel(app).locator('.jse-tree-mode')).toBeVisible()
})

test('files dropped together open as one batch: in order, the last one shown, one toast, and an editor only for a shown tab', async ({ app }) => {
  await app.evaluate(() => {
    const dt = new DataTransfer()
    for (const n of ['a', 'b', 'c']) dt.items.add(new File([JSON.stringify({ [n]: [n] })], n + '.json', { type: 'application/json' }))
    document.querySelector('.topbar')!.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
  })
  await expect(app.locator('.tab.active .tab-name')).toHaveText('c.json')
  await expect(tabNames(app)).toHaveText(['document.json', 'a.json', 'b.json', 'c.json'])
  await expect(app.locator('.toast').filter({ hasText: 'Загружено: a.json, b.json, c.json' })).toBeVisible()
  const editors = () => app.evaluate(() => {
    const api = (window as any).velmorTabs
    return api.order().map((id: string) => Boolean(api.panel(id).editor))
  })
  expect(await editors()).toEqual([true, false, false, true])
  await app.locator('.tab', { hasText: 'b.json' }).click()
  await expect(activePanel(app).locator('.jse-tree-mode')).toContainText('b')
  expect(await currentText(app)).toBe('{"b":["b"]}')
  expect(await editors()).toEqual([true, false, true, true])
})

test.describe('opening from an address', () => {
  async function openDialog(page: Page) {
    await activePanel(page).locator('[data-i18n-title="btn.more"]').click()
    await page.getByRole('menuitem', { name: 'Открыть по URL…' }).click()
    await expect(page.locator('#modal')).toBeVisible()
  }
  const urlInput = (page: Page) => page.locator('#modal input[type="url"]')
  const load = (page: Page) => page.locator('#modal').getByRole('button', { name: 'Загрузить' })

  test('200 opens an unsaved tab named from the path, without credentials; 404 stays in the dialog', async ({ app, baseURL }) => {
    await app.context().addCookies([{ name: 'session', value: 'secret', url: baseURL! }])
    await openDialog(app)
    const missing = baseURL + '/remote/missing.json'
    await urlInput(app).fill('  ' + missing + '  ')
    await load(app).click()
    await expect(app.locator('#modal .form-error')).toHaveText(/^Не удалось загрузить: HTTP 404\./)
    await expect(app.locator('#modal')).toBeVisible()
    expect(await app.evaluate(() => localStorage.getItem('velmor.lastUrl'))).toBe(JSON.stringify(missing))

    const good = baseURL + '/remote/reports/%D0%B4.json?x=1#top'
    await urlInput(app).fill(good)
    await load(app).click()
    await expect(app.locator('#modal')).toBeHidden()
    await expect(app.locator('.tab.active .tab-name')).toHaveText('д.json')
    await expect(app.locator('.tab.active')).toHaveClass(/dirty/)
    expect(await currentText(app)).toBe('{"from":"/remote/reports/%D0%B4.json"}')
    for (const r of seen.filter((s) => s.url.startsWith('/remote/reports/') || s.url === '/remote/missing.json')) {
      expect(r.cookie, r.url).toBeUndefined()
    }

    // The failed address was remembered and is offered again; it still is after the success.
    await openDialog(app)
    await expect(urlInput(app)).toHaveValue(good)
  })

  test('into the current tab: replaces its document and leaves it clean without a path', async ({ app, baseURL }) => {
    await openDialog(app)
    await urlInput(app).fill(baseURL + '/remote/into/')
    const select = app.locator('#modal select')
    await expect(select.locator('option')).toHaveText(['Новая вкладка', 'Текущая вкладка — document.json'])
    await select.selectOption({ index: 1 })
    await load(app).click()
    await expect(app.locator('#modal')).toBeHidden()
    await expect(tabNames(app)).toHaveText(['into'])
    await expect(app.locator('.tab.active')).not.toHaveClass(/dirty/)
    expect(await currentText(app)).toBe('{"from":"/remote/into/"}')
  })

  test('text/csv goes to the CSV import, not into a tab, even with a .json name', async ({ app, baseURL }) => {
    await openDialog(app)
    await urlInput(app).fill(baseURL + '/remote/table.json')
    await load(app).click()
    await expect.poll(() => seen.some((s) => s.url === '/remote/table.json')).toBe(true)
    // The import dialog takes the address dialog's place, with the fetched table in it.
    await expect(app.locator('#modal h2')).toHaveText('Импорт CSV')
    await expect(app.locator('#modal textarea')).toHaveValue('a,b\n1,2\n')
    await expect(tabNames(app)).toHaveText(['document.json'])
  })

  test('closing the dialog aborts the request and a late answer never lands', async ({ app, baseURL }) => {
    // The counts are this test's own: a worker runs it more than once with --repeat-each.
    const slowSeen = () => seen.filter((s) => s.url === '/remote/slow.json').length
    const [seen0, aborted0, answers0] = [slowSeen(), aborted.length, slowAnswers]
    await openDialog(app)
    await urlInput(app).fill(baseURL + '/remote/slow.json')
    await load(app).click()
    await expect.poll(slowSeen).toBe(seen0 + 1)
    await app.keyboard.press('Escape')
    await expect(app.locator('#modal')).toBeHidden()
    await expect.poll(() => aborted.length).toBe(aborted0 + 1)

    // A second Load replaces the first request: only the last answer opens a tab.
    await openDialog(app)
    await load(app).click()
    // The first request must have reached the server, or the second Load cancels it unsent.
    await expect.poll(slowSeen).toBe(seen0 + 2)
    await load(app).click()
    await expect.poll(slowSeen).toBe(seen0 + 3)
    await expect.poll(() => aborted.length).toBe(aborted0 + 2)
    for (const release of held.splice(0)) release()
    await expect(app.locator('#modal')).toBeHidden()
    await expect(tabNames(app)).toHaveText(['document.json', 'slow.json'])
    expect(slowAnswers - answers0).toBe(1)
  })
})

test.describe('saving outside the host downloads the document', () => {
  test.beforeEach(async ({ page }) => {
    await seed(page, { 'doc.left': SAMPLE })
    await start(page)
  })

  const cases = [
    { kind: 'formatted', option: 'С отступами', text: JSON.stringify(JSON.parse(SAMPLE), null, 2).replace('18800000000000000000', '18800000000000000123').replace('"n": 1.5', '"n": 1.50') },
    { kind: 'smart', option: 'Умное форматирование', text: '{\n  "id": 18800000000000000123,\n  "tags": ["a", "b"],\n  "nested": {"ok": true, "n": 1.50}\n}' },
    { kind: 'compact', option: 'Компактно', text: SAMPLE },
  ]
  for (const c of cases) {
    test(`save as in the ${c.kind} layout: file name, bytes, a clean tab, and quick save remembers it`, async ({ page, problems }) => {
      void problems
      const panel = activePanel(page)
      await panel.locator('[data-i18n-title="btn.save"]').click()
      const name = page.locator('#modal input[type="text"]')
      await expect(name).toHaveValue('document.json')
      await name.fill(' report ')
      await page.locator('#modal select').selectOption({ label: c.option })
      const downloaded = page.waitForEvent('download')
      await page.locator('#modal').getByRole('button', { name: 'Сохранить файл' }).click()
      const download = await downloaded
      expect(download.suggestedFilename()).toBe('report.json')
      expect(await readFile((await download.path())!, 'utf8')).toBe(c.text)
      await expect(page.locator('#modal')).toBeHidden()
      await expect(page.locator('.tab.active .tab-name')).toHaveText('report.json')
      expect(await page.evaluate(() => localStorage.getItem('velmor.saveKind'))).toBe(JSON.stringify(c.kind))

      // An edit makes it dirty again; quick save writes the remembered layout and cleans it.
      await panel.locator('[data-i18n-title="btn.format"]').click()
      await expect(page.locator('.tab.active')).toHaveClass(/dirty/)
      const again = page.waitForEvent('download')
      await page.keyboard.press('Control+KeyS')
      const second = await again
      expect(second.suggestedFilename()).toBe('report.json')
      expect(await readFile((await second.path())!, 'utf8')).toBe(c.text)
      await expect(page.locator('.tab.active')).not.toHaveClass(/dirty/)
    })
  }

  test('a document that does not parse is saved as its text', async ({ page, problems }) => {
    void problems
    await page.evaluate(() => {
      const tabs = (window as any).velmorTabs
      tabs.panel(tabs.current()).editor.set({ text: '{"a": 1,, oops' })
    })
    const downloaded = page.waitForEvent('download')
    await page.keyboard.press('Control+KeyS')
    expect(await readFile((await (await downloaded).path())!, 'utf8')).toBe('{"a": 1,, oops')
  })
})

test.describe('the tab indentation in the saved layouts', () => {
  const doc = '{"a":[1,2,3],"b":{"c":true},"big":18800000000000000123}'
  const cases = [
    { kind: 'formatted', text: '{\n\t"a": [\n\t\t1,\n\t\t2,\n\t\t3\n\t],\n\t"b": {\n\t\t"c": true\n\t},\n\t"big": 18800000000000000123\n}' },
    // A tab counts 4 columns: "b" with its object takes exactly the 20 of the width and stays inline.
    { kind: 'smart', text: '{\n\t"a": [1, 2, 3],\n\t"b": {"c": true},\n\t"big": 18800000000000000123\n}' },
  ]
  for (const c of cases) {
    test(`quick save writes the ${c.kind} layout with tabs`, async ({ page, problems }) => {
      void problems
      await seed(page, {
        'doc.left': doc,
        settings: JSON.stringify({ indent: 'tab', smartWidth: 20 }),
        saveKind: JSON.stringify(c.kind),
      })
      await start(page)
      const downloaded = page.waitForEvent('download')
      await page.keyboard.press('Control+KeyS')
      const download = await downloaded
      expect(download.suggestedFilename()).toBe('document.json')
      expect(await readFile((await download.path())!, 'utf8')).toBe(c.text)
    })
  }
})
