import { test, expect, seed } from './fixtures'
import { readFileSync } from 'node:fs'
import type { Page } from '@playwright/test'

const PAGES = ['/about.html', '/privacy.html', '/licenses.html'] as const

async function open(page: Page, path: string, storage: Record<string, string> = {}): Promise<void> {
  await seed(page, storage)
  await page.goto(path)
  await expect(page.locator('#hamburger')).toBeAttached()
}

test.describe('information pages', () => {
  // Some tests start the whole editor, which takes a while on a loaded machine.
  test.describe.configure({ timeout: 60_000 })

  test('start in Russian; the language button stores English and re-texts the page and its menu', async ({ page, problems }) => {
    void problems
    await open(page, '/about.html')
    await expect(page.locator('html')).toHaveAttribute('lang', 'ru')
    await expect(page.locator('#lang-toggle')).toHaveText('EN')
    await expect(page).toHaveTitle('О сервисе — Velmor')
    await expect(page.locator('main [data-lang-block=en]')).toBeHidden()

    await page.locator('#lang-toggle').click()
    await expect(page.locator('html')).toHaveAttribute('lang', 'en')
    await expect(page.locator('#lang-toggle')).toHaveText('RU')
    await expect(page).toHaveTitle('About — Velmor')
    await expect(page.locator('main [data-lang-block=en]')).toBeVisible()
    await expect(page.locator('main [data-lang-block=ru]').first()).toBeHidden()
    await expect(page.locator('#hamburger')).toHaveAttribute('aria-label', 'Menu')
    expect(await page.evaluate(() => localStorage.getItem('velmor.lang'))).toBe('en')
  })

  for (const [stored, lang] of [['en', 'en'], ['de', 'ru'], ['"en"', 'ru']] as const) {
    test(`a stored language "${stored}" shows ${lang}`, async ({ page, problems }) => {
      void problems
      await open(page, '/privacy.html', { lang: stored })
      await expect(page.locator('html')).toHaveAttribute('lang', lang)
      await expect(page.locator(`main [data-lang-block=${lang}]`).first()).toBeVisible()
      await expect(page).toHaveTitle(lang === 'en' ? 'Privacy policy — Velmor' : 'Политика конфиденциальности — Velmor')
    })
  }

  for (const [ui, scheme, theme] of [
    ['{"theme":"dark"}', 'light', 'dark'],
    ['{"theme":"light"}', 'dark', 'light'],
    ['{"modes":{}}', 'dark', 'dark'],
    ['{unreadable', 'dark', 'dark'],
    [null, 'light', 'light'],
  ] as const) {
    test(`theme with ui ${ui} and a ${scheme} system is ${theme}`, async ({ page, problems }) => {
      void problems
      await page.emulateMedia({ colorScheme: scheme })
      await open(page, '/licenses.html', ui === null ? {} : { ui })
      await expect(page.locator('html')).toHaveAttribute('data-theme', theme)
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor)
      expect(background).toBe(theme === 'dark' ? 'rgb(11, 16, 22)' : 'rgb(244, 246, 248)')
    })
  }

  test('the Tools dropdown closes on Escape and an outside click, and the arrows move through it', async ({ page, problems }) => {
    void problems
    await open(page, '/about.html')
    const tools = page.locator('header details.nav-tools')
    const links = tools.locator('.nav-tools-list a')
    await tools.locator('summary').click()
    await expect(tools).toHaveAttribute('open', '')
    await page.keyboard.press('ArrowUp')
    await expect(links.last()).toBeFocused()
    await page.keyboard.press('ArrowDown')
    await expect(links.first()).toBeFocused()
    await page.keyboard.press('ArrowDown')
    await expect(links.nth(1)).toBeFocused()
    await page.keyboard.press('Escape')
    await expect(tools).not.toHaveAttribute('open')
    await expect(tools.locator('summary')).toBeFocused()

    await tools.locator('summary').click()
    await expect(tools).toHaveAttribute('open', '')
    await page.locator('main').click({ position: { x: 4, y: 4 } })
    await expect(tools).not.toHaveAttribute('open')
  })

  test('up to 767 px the header keeps the language button and the menu button; the menu marks the page', async ({ page, problems }) => {
    void problems
    await page.setViewportSize({ width: 767, height: 800 })
    await open(page, '/privacy.html')
    const nav = page.locator('header nav')
    await expect(nav.locator('#lang-toggle')).toBeVisible()
    await expect(nav.locator('> a, > details')).toHaveCount(6)
    for (const el of await nav.locator('> a, > details').all()) await expect(el).toBeHidden()
    const burger = page.locator('#hamburger')
    await expect(burger).toBeVisible()
    expect(await burger.boundingBox()).toMatchObject({ width: 38, height: 38 })
    await expect(burger).toHaveAttribute('aria-label', 'Меню')

    await burger.click()
    const sheet = page.locator('#mobile-menu')
    await expect(sheet).toBeVisible()
    await expect(sheet.locator(':scope > .mm-row .mm-label, :scope > .mm-sec > .mm-sec-btn .mm-label'))
      .toHaveText(['Редактор', 'Инструменты', 'О сервисе', 'Конфиденциальность', 'Блог', 'Лицензии'])
    await expect(sheet.locator('.mm-row[aria-current="page"]')).toHaveAttribute('href', '/privacy.html')
    await expect(sheet.locator('[data-sec="tools"] ~ .mm-sec-body a')).toHaveCount(11)
    await page.keyboard.press('Escape')
    await expect(sheet).toHaveCount(0)

    await page.setViewportSize({ width: 768, height: 800 })
    await expect(burger).toBeHidden()
    await expect(nav.locator('a[href="/about.html"]')).toBeVisible()
  })

  test('inside the host the tool links are gone, from the header, the footer and the menu', async ({ page, problems }) => {
    void problems
    await page.addInitScript(() => {
      (window as any).__VELMOR_HOST__ = {}
    })
    await page.setViewportSize({ width: 600, height: 800 })
    await open(page, '/licenses.html')
    await expect(page.locator('.nav-tools, .footer-tools, [data-tool]')).toHaveCount(0)
    await page.locator('#hamburger').click()
    await expect(page.locator('#mobile-menu .mm-row')).toHaveCount(5)
    await expect(page.locator('#mobile-menu .mm-sec')).toHaveCount(0)
  })

  for (const path of PAGES) {
    test(`${path} leads back to the editor`, async ({ page, problems }) => {
      void problems
      await open(page, path)
      await page.locator('header a[href="/"]').first().click()
      await page.waitForSelector('body[data-ready="1"]', { state: 'attached' })
    })
  }

  test('the blog is no page of this build: its address starts the editor', async ({ page, problems }) => {
    void problems
    await open(page, '/about.html')
    await page.locator('header nav a[href="/blog/"]').click()
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' })
  })

  test('the licences table and the notice file list the same libraries, sorted, with the shipped texts', async ({ page, problems }) => {
    void problems
    await open(page, '/licenses.html')
    const rows = await page.locator('table.licenses tbody tr').evaluateAll((trs) => trs.map((tr) => {
      const cells = [...tr.querySelectorAll('td')].map((td) => td.textContent ?? '')
      return { name: cells[0], version: cells[1], license: cells[2], href: tr.querySelector('a')?.getAttribute('href') ?? '' }
    }))
    const names = rows.map((r) => r.name)
    expect(names).toContain('vanilla-jsoneditor')
    // The editor component's build carries the svelte runtime; csv42 states its licence only in its text.
    expect(rows.find((r) => r.name === 'svelte')?.license).toBe('MIT')
    expect(rows.find((r) => r.name === 'csv42')?.license).toBe('ISC')
    expect(names).toEqual([...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)))

    const text = await (await page.request.get('/third-party-licenses.txt')).text()
    const lines = text.split('\n')
    expect(lines[0]).toBe('Velmor — third-party open-source software notices')
    expect(lines[1]).toBe('='.repeat(49))
    const rule = '-'.repeat(70)
    const heads: { head: string; href: string }[] = []
    for (let i = 2; i < lines.length; i++) {
      if (lines[i] === rule && lines[i + 3] === rule) {
        heads.push({ head: lines[i + 1], href: lines[i + 2] })
        expect(lines[i + 4]).toBe('')
        i += 3
      }
    }
    expect(heads).toEqual(rows.map((r) => ({ head: `${r.name}@${r.version} — ${r.license}`, href: r.href })))

    const shipped = readFileSync('node_modules/vanilla-jsoneditor/LICENSE.md', 'utf8').trimEnd()
    const version = rows.find((r) => r.name === 'vanilla-jsoneditor')?.version
    expect(text).toContain(`vanilla-jsoneditor@${version} — ISC\nhttps://github.com/josdejong/svelte-jsoneditor\n${rule}\n\n${shipped}\n\n`)
    expect(text).toContain(`\n\n${readFileSync('node_modules/svelte/LICENSE.md', 'utf8').trimEnd()}\n\n`)
  })
})
