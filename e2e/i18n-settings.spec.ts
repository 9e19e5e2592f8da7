import { test, expect, seed, start } from './fixtures'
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
