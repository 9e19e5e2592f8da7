import type { Page } from '@playwright/test'
import { test, expect, seed, start, addRoute } from './fixtures'

// Each test starts the page and walks several views and dialogs: on a busy machine that takes a while.
test.describe.configure({ timeout: 60_000 })

const DOC = '{"a":1,"b":"x","c":[1,2]}'
const SCHEMA = { properties: { a: { type: 'string' }, c: { items: { type: 'integer' } } } }

// Test-only addresses: one that is missing, one that answers what the test last put there, and one
// that holds its answer until the test releases it.
const served: { body: string | null } = { body: null }
let releaseSlow: (() => void) | null = null
const slowRequested: Array<() => void> = []
const cookies: Array<string | undefined> = []
addRoute((req, res) => {
  if (req.url === '/t/missing.json') {
    res.writeHead(404, { 'content-type': 'text/plain' })
    res.end('missing')
    return true
  }
  if (req.url === '/t/schema.json') {
    cookies.push(req.headers.cookie)
    if (served.body === null) res.writeHead(404).end()
    else res.writeHead(200, { 'content-type': 'application/json' }).end(served.body)
    return true
  }
  if (req.url === '/t/slow.json') {
    return new Promise<boolean>((resolve) => {
      releaseSlow = () => {
        res.writeHead(200, { 'content-type': 'application/json' }).end('{"type":"array"}')
        resolve(true)
      }
      for (const tell of slowRequested.splice(0)) tell()
    })
  }
  return false
})

const panel = (page: Page) => page.locator('section.panel.active')
const status = (page: Page, n: number) => panel(page).locator('.panel-status span').nth(n)
const dialog = (page: Page) => page.locator('#modal')

/** The findings of the current tab's editor, as its `validate()` answers them. */
function findings(page: Page): Promise<Array<[string[], string]>> {
  return page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const result = tabs.panel(tabs.current()).editor.validate()
    return (result?.validationErrors ?? []).map((e: any) => [e.path, e.message])
  })
}

async function applyFromDialog(page: Page, source: 'none' | 'text' | 'url', value = '', { fromMenu = false } = {}): Promise<void> {
  if (fromMenu) {
    await page.locator('#mainmenu > button', { hasText: /^(Tools|Инструменты)$/ }).click()
    await page.locator('.dropdown').getByRole('menuitem', { name: 'JSON Schema…' }).click()
  } else {
    await panel(page).locator('[data-i18n-title="btn.schema"]').click()
  }
  await dialog(page).locator(`input[name="schema-src"][value="${source}"]`).check()
  if (source === 'text') await dialog(page).locator('textarea').fill(value)
  if (source === 'url') await dialog(page).locator('input[type="url"]').fill(value)
  await dialog(page).getByRole('button', { name: /^(Apply|Применить)$/ }).click()
}

test.describe('in English', () => {
  test.beforeEach(async ({ page }) => {
    await seed(page, { 'doc.left': DOC, lang: 'en' })
    await start(page)
  })

  test('a typed schema marks the nodes that break it and counts them; "none" turns validation off', async ({ page, problems }) => {
    void problems
    await applyFromDialog(page, 'text', JSON.stringify(SCHEMA))
    await expect(dialog(page)).not.toBeVisible()
    await expect(page.locator('.toast-ok')).toHaveText('Schema applied')
    await expect(status(page, 1)).toHaveText('● schema issues: 1')
    await expect(status(page, 2)).toHaveText('schema: schema text')
    expect(await findings(page)).toEqual([[['a'], 'must be string']])
    await expect(panel(page).locator('div[data-path="%2Fa"] button.jse-validation-warning')).toBeVisible()
    await expect(panel(page).locator('div[data-path="%2Fb"] button.jse-validation-warning')).toHaveCount(0)

    await applyFromDialog(page, 'none')
    await expect(page.locator('.toast-info')).toHaveText('Schema validation disabled')
    await expect(status(page, 1)).toHaveText('● valid JSON')
    await expect(status(page, 2)).toHaveText('')
    expect(await findings(page)).toEqual([])
    await expect(panel(page).locator('button.jse-validation-warning')).toHaveCount(0)
  })

  test('switching strict on says so when the schema fails strict compiling, and the schema keeps working', async ({ page, problems }) => {
    void problems
    // An unknown keyword: fine without strict mode, refused with it.
    await applyFromDialog(page, 'text', JSON.stringify({ ...SCHEMA, colour: 'red' }))
    await expect(page.locator('.toast-ok')).toHaveText('Schema applied')
    await page.locator('#mainmenu .menu-btn.icon[data-i18n-title="menu.settings"]').click()
    await dialog(page).locator('label.check', { hasText: /strict/i }).locator('input').check()
    await dialog(page).getByRole('button', { name: 'Apply' }).click()
    await expect(page.locator('.toast-error')).toHaveText(/^Invalid schema: strict mode: unknown keyword: "colour"/)
    await expect(status(page, 1)).toHaveText('● schema issues: 1')
    expect(await findings(page)).toEqual([[['a'], 'must be string']])
  })

  test('an address that answers 404 says "HTTP 404" and the dialog stays open with the choice', async ({ page, problems }) => {
    void problems
    await applyFromDialog(page, 'url', '  /t/missing.json ', { fromMenu: true })
    await expect(page.locator('.toast-error')).toHaveText('Failed to load schema: HTTP 404')
    await expect(dialog(page)).toBeVisible()
    await expect(dialog(page).locator('input[type="url"]')).toHaveValue('  /t/missing.json ')
    await expect(status(page, 2)).toHaveText('')
  })

  test('an address is fetched without cookies, and its schema comes back after a restart', async ({ page, problems }) => {
    void problems
    served.body = JSON.stringify(SCHEMA)
    cookies.length = 0
    await page.evaluate(() => { document.cookie = 'secret=1; path=/' })
    await applyFromDialog(page, 'url', '/t/schema.json')
    await expect(status(page, 1)).toHaveText('● schema issues: 1')
    await expect(status(page, 2)).toHaveText('schema: /t/schema.json')
    expect(cookies).toEqual([undefined])

    await page.evaluate(() => (window as any).velmorTabs.flush())
    await page.reload()
    await page.waitForSelector('body[data-ready="1"]')
    await expect(status(page, 1)).toHaveText('● schema issues: 1')
    await expect(status(page, 2)).toHaveText('schema: /t/schema.json')
    expect(await findings(page)).toEqual([[['a'], 'must be string']])

    // Restored while the address fails: quietly nothing, and the status bar names no schema.
    served.body = null
    await page.reload()
    await page.waitForSelector('body[data-ready="1"]')
    await expect.poll(() => cookies.length).toBe(3)
    await expect(status(page, 1)).toHaveText('● valid JSON')
    await expect(status(page, 2)).toHaveText('')
    await expect(page.locator('.toast')).toHaveCount(0)
  })

  test('a slow address overtaken by "none" ends with no schema', async ({ page, problems }) => {
    void problems
    const requested = new Promise<void>((resolve) => slowRequested.push(resolve))
    await applyFromDialog(page, 'url', '/t/slow.json')
    await requested
    await dialog(page).locator('input[name="schema-src"][value="none"]').check()
    await dialog(page).getByRole('button', { name: 'Apply' }).click()
    await expect(dialog(page)).not.toBeVisible()
    await expect(page.locator('.toast-info')).toHaveText('Schema validation disabled')
    releaseSlow?.()
    // The late answer is a valid schema that the document breaks; once the page has it, it must
    // still not be applied.
    await expect.poll(() => page.evaluate(() => performance.getEntriesByName(location.origin + '/t/slow.json').length)).toBe(1)
    expect(await page.evaluate(() => localStorage.getItem('velmor.schema.' + (window as any).velmorTabs.current()))).toBe('null')
    await expect(page.locator('.toast-ok')).toHaveCount(0)
    await expect(status(page, 1)).toHaveText('● valid JSON')
    await expect(status(page, 2)).toHaveText('')
  })
})

test('in Russian the findings read in Russian', async ({ page, problems }) => {
  void problems
  await seed(page, { 'doc.left': '{"a":1}', lang: 'ru' })
  await start(page)
  await applyFromDialog(page, 'text', '{"properties": {"a": {"type": ["string", "null"]}}}')
  await expect(status(page, 1)).toHaveText('● нарушений схемы: 1')
  await expect(status(page, 2)).toHaveText('схема: текст схемы')
  expect(await findings(page)).toEqual([[['a'], 'должно быть строкой или null']])

  await page.locator('#lang-toggle').click()
  await expect(status(page, 2)).toHaveText('schema: schema text')
  await expect.poll(() => findings(page)).toEqual([[['a'], 'must be string,null']])
})
