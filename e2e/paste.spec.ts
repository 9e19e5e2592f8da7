import type { Locator, Page } from '@playwright/test'
import { test, expect, seed, start } from './fixtures'

const DOC = '{"a":[1,2,3],"b":{"c":true},"k":"v"}'
const LINES = 'first\r\n  second \n\n"third \\"q\\""\n'

const panel = (page: Page) => page.locator('section.panel.active')
const pastedToast = (page: Page) => page.locator('.toast-info').filter({ hasText: 'Вставлен массив строк' })

/** A paste event with plain text, as the system delivers it; answers whether it was left uncancelled. */
function paste(target: Locator, text: string): Promise<boolean> {
  return target.evaluate((el, t) => {
    const data = new DataTransfer()
    data.setData('text/plain', t)
    return el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
  }, text)
}

/** The document (numbers as JSON numbers), the view and whether the panel is dirty. */
function state(page: Page): Promise<{ doc: unknown; mode: string; dirty: boolean }> {
  return page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const p = tabs.panel(tabs.current())
    const c = p.editor.get()
    const text = c.json !== undefined ? p.parser.stringify(c.json) : c.text
    let doc: unknown = text
    try {
      doc = JSON.parse(text)
    } catch {
      // text that is not JSON stays text
    }
    return { doc, mode: p.mode, dirty: p.dirty }
  })
}

function select(page: Page, selection: unknown): Promise<void> {
  return page.evaluate((s) => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.select(s)
  }, selection)
}

test.beforeEach(async ({ page }) => {
  // Each test starts the whole editor, which takes a while on a loaded machine.
  test.setTimeout(60_000)
  await seed(page, { 'doc.left': DOC })
  await start(page)
  await expect(panel(page).locator('.jse-tree-mode')).toBeVisible()
})

test('plain lines pasted over a selected value of a fresh document become an array there, undone by one Ctrl+Z', async ({ page, problems }) => {
  void problems
  await select(page, { type: 'value', path: ['b', 'c'] })
  const input = panel(page).locator('.jse-hidden-input')
  expect(await paste(input, LINES)).toBe(false)
  await expect(pastedToast(page)).toHaveText('Вставлен массив строк: 3 эл.')
  expect(await state(page)).toEqual({ doc: { a: [1, 2, 3], b: { c: ['first', 'second', 'third "q"'] }, k: 'v' }, mode: 'tree', dirty: true })
  await expect(page.locator('.tab.active')).toHaveClass(/dirty/)

  await input.focus()
  await page.keyboard.press('Control+KeyZ')
  await expect.poll(async () => (await state(page)).doc).toEqual(JSON.parse(DOC))
})

test('with nothing selected the document becomes the array; JSON and single lines go to the editor', async ({ page, problems }) => {
  void problems
  await select(page, undefined)
  const input = panel(page).locator('.jse-hidden-input')
  for (const text of ['"x": 1,\n"y": 2', 'only one\n\n']) {
    await paste(input, text)
    expect(Array.isArray((await state(page)).doc), text).toBe(false)
  }
  await expect(pastedToast(page)).toHaveCount(0)
  await paste(input, 'x\ny')
  await expect.poll(async () => (await state(page)).doc).toEqual(['x', 'y'])
})

test('the context menu\'s Paste takes plain lines from the clipboard', async ({ page, problems, context }) => {
  void problems
  await context.grantPermissions(['clipboard-read', 'clipboard-write'])
  await page.evaluate(() => navigator.clipboard.writeText('one\ntwo'))
  await panel(page).locator('.jse-tree-mode .jse-key', { hasText: /^k$/ }).click({ button: 'right' })
  await page.getByRole('menu').getByRole('button', { name: /^(Paste|Вставить)$/ }).click()
  await expect(pastedToast(page)).toHaveText('Вставлен массив строк: 2 эл.')
  expect((await state(page)).doc).toEqual({ ...JSON.parse(DOC), k: ['one', 'two'] })
})

test('pastes into the search box, into a key being edited and in the text and table views are left alone', async ({ page, problems }) => {
  void problems
  const before = JSON.parse(DOC)
  const tree = panel(page).locator('.jse-tree-mode')

  await tree.locator('.jse-hidden-input').focus()
  await page.keyboard.press('Control+KeyF')
  const search = panel(page).locator('.jse-search-box input').first()
  await expect(search).toBeFocused()
  expect(await paste(search, LINES)).toBe(true)
  await page.keyboard.press('Escape')

  await tree.locator('.jse-key', { hasText: /^k$/ }).dblclick()
  const editingKey = tree.locator('.jse-key.jse-editing, [contenteditable="true"]').first()
  await expect(editingKey).toBeVisible()
  expect(await paste(editingKey, LINES)).toBe(true)
  await page.keyboard.press('Escape')

  await expect(pastedToast(page)).toHaveCount(0)
  expect((await state(page)).doc).toEqual(before)

  const lines = ['first', 'second', 'third "q"']
  await panel(page).locator('.jse-menu button.jse-group-button').nth(2).click()
  await expect(panel(page).locator('.jse-table-mode')).toBeVisible()
  expect((await state(page)).mode).toBe('table')
  await paste(panel(page).locator('.jse-hidden-input'), LINES)
  expect((await state(page)).doc).not.toEqual(lines)

  // The text view takes the paste as text: the editor's own paste.
  await panel(page).locator('.jse-menu button.jse-group-button').nth(0).click()
  await expect(panel(page).locator('.jse-text-mode')).toBeVisible()
  expect((await state(page)).mode).toBe('text')
  await panel(page).locator('.cm-content').focus()
  await paste(panel(page).locator('.cm-content'), LINES)
  await expect.poll(async () => (await state(page)).doc).toEqual(expect.stringContaining('first'))
  await expect(pastedToast(page)).toHaveCount(0)
})
