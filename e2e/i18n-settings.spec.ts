import { test, expect, seed, start } from './fixtures'
import { readStore } from './tabs-helpers'
import type { Page } from '@playwright/test'

const storedLang = (page: Page) => page.evaluate(() => localStorage.getItem('velmor.lang'))

test.describe('start-up language', () => {
  for (const [label, stored, lang] of [
    ['absent', null, 'ru'],
    ['empty', '', 'ru'],
    ['unknown', 'de', 'ru'],
    ['JSON-quoted "en"', '"en"', 'ru'],
    ['bare "en"', 'en', 'en'],
  ] as const) {
    test(`${label} starts in ${lang}`, async ({ page, problems }) => {
      void problems
      await seed(page, stored === null ? {} : { lang: stored })
      await start(page)
      await expect(page.locator('html')).toHaveAttribute('lang', lang)
      await expect(page.locator('#lang-toggle')).toHaveText(lang === 'ru' ? 'EN' : 'RU')
      await expect(page.locator('.site-footer [data-i18n=footer]')).toHaveText(
        lang === 'ru' ? 'Все данные обрабатываются в вашем браузере и не отправляются на сервер.'
          : 'All data is processed in your browser and is not sent to a server.')
      await expect(page.locator('#hamburger')).toHaveAttribute('aria-label', lang === 'ru' ? 'Главное меню' : 'Main menu')
      expect(await storedLang(page)).toBe(lang)
    })
  }
})

test('the language button re-texts the page, and the choice survives a reload', async ({ app }) => {
  const footer = app.locator('.site-footer [data-i18n=footer]')
  const status = app.locator('section.panel.active .panel-status')
  await expect(status).toContainText('парсер: без потерь')
  await app.locator('#lang-toggle').click()

  await expect(app.locator('html')).toHaveAttribute('lang', 'en')
  await expect(app.locator('#lang-toggle')).toHaveText('RU')
  await expect(footer).toHaveText('All data is processed in your browser and is not sent to a server.')
  await expect(app.locator('#hamburger')).toHaveAttribute('title', 'Main menu')
  await expect(app.locator('#about-intro [data-lang-block=en]')).toBeVisible()
  await expect(app.locator('#about-intro [data-lang-block=ru]')).toBeHidden()
  await expect(status).toContainText('parser: lossless')
  await expect(app.locator('#mainmenu .menu-btn').first()).toHaveText('File')
  expect(await storedLang(app)).toBe('en')

  await app.reload()
  await app.waitForSelector('body[data-ready="1"]')
  await expect(footer).toHaveText('All data is processed in your browser and is not sent to a server.')
  await expect(app.locator('#lang-toggle')).toHaveText('RU')

  await app.locator('#lang-toggle').click()
  await expect(footer).toHaveText('Все данные обрабатываются в вашем браузере и не отправляются на сервер.')
  await expect(app.locator('#about-intro [data-lang-block=ru]')).toBeVisible()
  await expect(app.locator('#about-intro [data-lang-block=en]')).toBeHidden()
  expect(await storedLang(app)).toBe('ru')
})

test('a storage that refuses every read and write still starts, and the switch applies in memory', async ({ page, problems }) => {
  void problems
  await page.addInitScript(() => {
    const refuse = () => { throw new DOMException('storage disabled', 'SecurityError') }
    Storage.prototype.getItem = refuse
    Storage.prototype.setItem = refuse
  })
  await start(page)
  await expect(page.locator('html')).toHaveAttribute('lang', 'ru')
  await page.locator('#lang-toggle').click()
  await expect(page.locator('html')).toHaveAttribute('lang', 'en')
  await expect(page.locator('.site-footer [data-i18n=footer]')).toHaveText('All data is processed in your browser and is not sent to a server.')
})

test('stored settings and interface state of the wrong shape do not stop start-up', async ({ page, problems }) => {
  void problems
  await seed(page, {
    settings: '{"indent":"wide","parser":null,"smartWidth":-40,"truncate":"lots","escControl":"no"}',
    ui: '{"modes":null,"names":["a"],"active":7,"split":"x","theme":{}}',
  })
  await start(page)
  const panel = page.locator('section.panel.active')
  await expect(panel.locator('.doc-name')).toHaveText('document.json')
  await expect(panel.locator('.panel-status')).toContainText('парсер: без потерь')
})

/** Opens the settings dialog from the menu bar's settings button. */
async function openSettings(page: Page) {
  await page.locator('#mainmenu .menu-btn.icon[data-i18n-title="menu.settings"]').click()
  const dlg = page.locator('dialog#modal[open]')
  await expect(dlg.locator('h2')).toHaveText('Настройки')
  return dlg
}

const editorText = (page: Page) => page.evaluate(() => {
  const c = (window as any).editorLeft.get()
  return typeof c.text === 'string' ? c.text : JSON.stringify(c.json)
})

test('a new indentation reformats nothing, and the editor formats with it', async ({ page, problems }) => {
  void problems
  await seed(page, { 'doc.left': '{"a":[1,2]}' })
  await start(page)
  const panel = page.locator('section.panel.active')
  await panel.getByRole('button', { name: /^(text|Текст)$/ }).click()

  const dlg = await openSettings(page)
  await dlg.locator('select').first().selectOption('4')
  await dlg.getByRole('button', { name: 'Применить' }).click()
  await expect(dlg).toBeHidden()
  expect(await editorText(page)).toBe('{"a":[1,2]}')
  await expect(page.locator('#toasts .toast')).toHaveCount(0)
  expect(JSON.parse((await page.evaluate(() => localStorage.getItem('velmor.settings')))!)).toMatchObject({ indent: 4 })

  await panel.locator('.jse-format').click()
  expect(await editorText(page)).toBe('{\n    "a": [\n        1,\n        2\n    ]\n}')
})

test('a new parser re-parses every open document, keeping its dirty mark', async ({ app }) => {
  await app.evaluate(() => {
    const w = window as any
    w.__clean = w.velmorTabs.openFile({ text: '{"n":12345678901234567890}', name: 'a.json' })
    w.__dirty = w.velmorTabs.openDoc({ text: '[98765432109876543210]', name: 'b.json' })
  })
  const marks = () => app.evaluate(() => [(window as any).__clean.dirty, (window as any).__dirty.dirty])
  expect(await marks()).toEqual([false, true])
  const statuses = app.locator('section.panel .panel-status')
  expect(await statuses.count()).toBeGreaterThanOrEqual(2)
  for (const s of await statuses.all()) await expect(s).toContainText('парсер: без потерь')
  const panel = app.locator('section.panel.active')
  await expect(panel.getByText('98765432109876543210')).toBeVisible()

  const dlg = await openSettings(app)
  await dlg.locator('select').nth(1).selectOption('native')
  await dlg.getByRole('button', { name: 'Применить' }).click()
  await expect(app.locator('#toasts .toast-info')).toHaveText('Парсер изменён — документы перезагружены с новым парсером')
  for (const s of await statuses.all()) await expect(s).toContainText('парсер: нативный')
  // The native parser cannot hold 20 digits: the tree shows the double's value now.
  await expect(panel.getByText(String(Number('98765432109876543210')), { exact: true })).toBeVisible()
  expect(await editorText(app)).toBe('[98765432109876543210]')
  expect(await marks()).toEqual([false, true])
})

test('widths and limits typed outside the offered range are taken as typed', async ({ app }) => {
  const dlg = await openSettings(app)
  const [width, limit] = await dlg.locator('input[type=number]').all()
  await width.fill('5')
  await limit.fill('99999999')
  await dlg.getByRole('button', { name: 'Применить' }).click()
  await expect(dlg).toBeHidden()
  expect(JSON.parse((await app.evaluate(() => localStorage.getItem('velmor.settings')))!))
    .toMatchObject({ smartWidth: 5, truncate: 99_999_999 })
  const again = await openSettings(app)
  await expect(again.locator('input[type=number]').first()).toHaveValue('5')
})

test('a stored indentation of 8 formats with 8 spaces', async ({ page, problems }) => {
  void problems
  await seed(page, { settings: '{"indent":8}' })
  await start(page)
  await page.evaluate(() => (window as any).editorLeft.set({ text: '{"a":1}' }))
  await page.locator('section.panel.active [data-i18n-title="btn.format"]').click()
  await expect.poll(() => editorText(page)).toBe('{\n        "a": 1\n}')
})

test('a stored indentation that cannot be written takes the default, and a tree edit is stored', async ({ page, problems }) => {
  // The editor starts twice, which takes a while on a loaded machine.
  test.setTimeout(90_000)
  void problems
  await seed(page, { settings: '{"indent":-4}' })
  await start(page)
  const id = await page.evaluate(() => (window as any).velmorTabs.openFile({ text: '{"a":1}', name: 'a.json' }).side as string)
  const panel = page.locator(`[data-side="${id}"]`)
  await panel.locator(`.jse-json-node[data-path="${encodeURIComponent('/a')}"] .jse-value`).first().dblclick()
  await page.keyboard.press('Control+A')
  await page.keyboard.type('2')
  await page.keyboard.press('Enter')
  await expect(panel.locator('.panel-status')).toContainText('сохранено локально')
  expect((await readStore(page))['tab:' + id]).toMatchObject({ dirty: true, text: '{\n  "a": 2\n}' })

  await start(page)
  const again = page.locator(`[data-side="${id}"]`)
  await again.getByRole('button', { name: /^(text|Текст)$/ }).click()
  await expect(again.locator('.cm-content')).toHaveText(['{', '  "a": 2', '}'].join(''))
})
