/** Every row of every menu and every button of the panel's tool bar does something a person can
 * see: a dialog, a changed document, a toast, a download or a new page. */
import type { Page } from '@playwright/test'
import { test, expect } from './fixtures'
import { tabs } from './tabs-helpers'
import { dictionary } from '../web/i18n/dictionary'
import { MENU_GROUPS, menuModel, type MenuOps } from '../web/shell/menu-model'

// ---------------------------------------------------------------------------------------------
// PENDING: rows whose feature is still to come. Each answers "not available" with a toast until
// its feature is installed; the issue that builds a feature takes its rows off this list.
const PENDING = new Set<string>([])
// ---------------------------------------------------------------------------------------------
// Rows that tell about the installed program: outside the host there is none, and they do nothing.
const HOST_ONLY = new Set(['menu.aboutApp'])

// The page starts in Russian; the rows are found by their Russian texts.
const UNAVAILABLE = dictionary.ru['toast.unavailable']
const label = (key: string) => dictionary.ru[key] ?? key

// Every test starts the whole editor, which takes a while on a loaded machine.
test.describe.configure({ timeout: 90_000 })

/** The menu bar's rows by group, read from the one menu model (its actions are never run here). */
const noOps = new Proxy({}, { get: () => () => {} }) as MenuOps
const model = menuModel(noOps)
const MENU_ROWS = MENU_GROUPS.flatMap((group) =>
  model[group].flatMap((row) => (row ? [{ group, key: row[0] }] : [])))

/** The panel's tool bar buttons (the "more" button opens the menu below), and the rows of its
 * "more" menu, by dictionary key. A test below checks that the page has no others. */
const TOOL_BUTTONS = ['btn.open', 'btn.save', 'btn.format', 'btn.smart', 'btn.compact', 'btn.repair', 'btn.schema', 'btn.fullscreen']
const MORE_ROWS = ['more.copy', 'more.copyEscaped', 'more.escape', 'more.unescape', 'more.openUrl', 'menu.importCsv',
  'more.exportCsv', 'more.exportXlsx', 'tabs.copyTo', 'tabs.transformNew', 'tabs.duplicate', 'menu.saveAs', 'more.clear']

/** Not in any layout the tools write, so that format, smart format and compact each change it. */
const DOC = '{ "a" : [1, 2],  "s": "x" }'

interface Watch {
  page: Page
  url: string
  events: string[]
}

/** Three tabs in one column (the current one changed), or two columns for the rows that move
 * between columns; then starts watching for what a person would see. */
async function arrange(page: Page, key: string): Promise<Watch> {
  await page.evaluate((text) => {
    const api = (window as any).velmorTabs
    const first = api.current()
    api.panel(first).editor.set({ text })
    api.createTab({ text, name: 'two.json', dirty: true })
    api.createTab({ text, name: 'three.json', dirty: true })
  }, DOC)
  if (['split.focusLeft', 'split.focusRight', 'split.equalize'].includes(key)) {
    const order = await tabs<string[]>(page, 'order')
    await tabs(page, 'moveToNewColumn', order[2])
    if (key === 'split.focusRight') await tabs(page, 'activate', order[0])
    if (key === 'split.equalize') {
      // Columns of unequal width, made by dragging the strip between them.
      const grip = await page.locator('.split-strip .gutter-grip').first().boundingBox()
      await page.mouse.move(grip!.x + 2, grip!.y + 2)
      await page.mouse.down()
      await page.mouse.move(grip!.x - 150, grip!.y + 2, { steps: 5 })
      await page.mouse.up()
      await expect.poll(async () => (await tabs<Array<{ w: number }>>(page, 'columns')).map((c) => c.w.toFixed(2)))
        .not.toEqual(['1.00', '1.00'])
    }
  }
  const events: string[] = []
  page.on('download', () => events.push('a download'))
  page.on('filechooser', () => events.push('a file chooser'))
  await page.evaluate(watchPage)
  return { page, url: page.url(), events }
}

/** Records the toasts shown from now on, and what the workspace looks like to a person now: tabs,
 * columns, texts, views, theme and full screen. */
function watchPage() {
  const w = window as any
  w.__toasts = []
  new MutationObserver((list) => {
    for (const m of list) for (const n of m.addedNodes) w.__toasts.push((n as HTMLElement).textContent ?? '')
  }).observe(document.getElementById('toasts')!, { childList: true })
  w.__fingerprint = () => {
    const api = w.velmorTabs
    return JSON.stringify({
      columns: api.columns().map((c: any) => [c.order, c.cur, c.w.toFixed(3)]),
      current: api.current(),
      docs: api.order().map((id: string) => {
        const p = api.panel(id)
        const c = p.editor.get()
        return [p.name, p.mode, p.dirty, typeof c.text === 'string' ? c.text : JSON.stringify(c.json)]
      }),
      page: [document.documentElement.dataset.theme, document.body.className, document.querySelector('.panel.fullscreen') !== null],
    })
  }
  w.__before = w.__fingerprint()
}

/** What the action showed, or "nothing" (yet). */
async function seen(watch: Watch): Promise<string> {
  const { page } = watch
  if (page.url() !== watch.url) return 'a new page'
  if (watch.events.length) return watch.events[0]
  const inPage = await page.evaluate(() => {
    const w = window as any
    if (!w.__fingerprint) return 'a new page'
    if (document.querySelector('dialog#modal[open], .jse-modal')) return 'a dialog'
    if (w.__toasts.length) return 'toast: ' + w.__toasts[0]
    return w.__fingerprint() !== w.__before ? 'a changed document' : 'nothing'
  }).catch(() => 'a new page')
  return inPage
}

async function expectVisible(watch: Watch, key: string): Promise<void> {
  if (HOST_ONLY.has(key)) {
    // The click's own turn and the next have run: whatever it did would show by now.
    await watch.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))))
    expect(await seen(watch), `${key} does nothing outside the host`).toBe('nothing')
    return
  }
  if (PENDING.has(key)) {
    await expect.poll(() => seen(watch), { message: `${key} is pending: it must say so` }).toBe('toast: ' + UNAVAILABLE)
    return
  }
  await expect.poll(() => seen(watch), { message: `${key} must do something a person can see` }).not.toBe('nothing')
  expect(await seen(watch), `${key} is no longer pending: take it off the list`).not.toBe('toast: ' + UNAVAILABLE)
}

/** Clicks the row of the open dropdown whose own text is `label`. */
async function clickRow(page: Page, label: string): Promise<void> {
  const rows = page.locator('.dropdown .dd-item')
  await expect(rows.first()).toBeVisible()
  const index = await rows.evaluateAll((els, text) => els.findIndex((el) => {
    const own = el.querySelector('.dd-label')?.textContent ?? el.firstChild?.textContent ?? ''
    return own.trim() === text
  }), label)
  expect(index, `a row "${label}"`).toBeGreaterThanOrEqual(0)
  await rows.nth(index).click()
}

test.describe('the menu bar', () => {
  for (const { group, key } of MENU_ROWS) {
    test(`${label(group)} › ${label(key)}`, async ({ app: page }) => {
      const watch = await arrange(page, key)
      await page.locator('#mainmenu .menu-btn', { hasText: label(group) }).click()
      await clickRow(page, label(key))
      await expectVisible(watch, key)
    })
  }
})

test.describe('the panel\'s tool bar', () => {
  for (const key of TOOL_BUTTONS) {
    test(label(key), async ({ app: page }) => {
      const watch = await arrange(page, key)
      await page.locator(`.panel.tab-shown [data-i18n-title="${key}"]`).click()
      await expectVisible(watch, key)
    })
  }

  for (const key of MORE_ROWS) {
    test(`${label('btn.more')} › ${label(key)}`, async ({ app: page }) => {
      const watch = await arrange(page, key)
      await page.locator('.panel.tab-shown [data-i18n-title="btn.more"]').click()
      await clickRow(page, label(key))
      await expectVisible(watch, key)
    })
  }

  test('the walk covers every button and every row of the "more" menu', async ({ app: page }) => {
    const buttons = page.locator('.panel.tab-shown .panel-tools > button')
    expect(await buttons.evaluateAll((els) => els.map((el) => el.getAttribute('data-i18n-title'))))
      .toEqual([...TOOL_BUTTONS.slice(0, -1), 'btn.more', 'btn.fullscreen'])
    await page.locator('.panel.tab-shown [data-i18n-title="btn.more"]').click()
    await expect(page.locator('.dropdown .dd-item')).toHaveText(MORE_ROWS.map(label))
  })
})
