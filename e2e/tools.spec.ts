import type { Page } from '@playwright/test'
import { test, expect, seed, start } from './fixtures'
import { editorState } from './tabs-helpers'

const DOC = '{"a":[1,2,3],"b":{"c":true},"big":18800000000000000123}'

const panel = (page: Page) => page.locator('section.panel.active')
const tool = (page: Page, key: string) => panel(page).locator(`[data-i18n-title="${key}"]`)
const validity = (page: Page) => panel(page).locator('.panel-status span').nth(1)

function setDoc(page: Page, text: string): Promise<void> {
  return page.evaluate((t) => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.set({ text: t })
  }, text)
}

async function more(page: Page, row: string): Promise<void> {
  await tool(page, 'btn.more').click()
  await page.getByRole('menuitem', { name: row, exact: true }).click()
}

test.beforeEach(async ({ page }) => {
  await seed(page, { 'doc.left': DOC })
  await start(page)
})

test('format, smart and compact write the layout in the text view, keep big numbers, and Ctrl+Z undoes', async ({ page, problems }) => {
  void problems
  const formatted = '{\n  "a": [\n    1,\n    2,\n    3\n  ],\n  "b": {\n    "c": true\n  },\n  "big": 18800000000000000123\n}'
  await expect(panel(page).locator('.jse-tree-mode')).toBeVisible()
  await tool(page, 'btn.format').click()
  expect(await editorState(page)).toEqual({ text: formatted, mode: 'text', dirty: true })
  await expect(page.locator('.tab.active')).toHaveClass(/dirty/)
  await expect(page).toHaveTitle(/^● /)
  await panel(page).locator('.cm-content').click()
  await page.keyboard.press('Control+KeyZ')
  await expect.poll(async () => (await editorState(page)).text).toBe(DOC)

  const layouts = [
    { key: 'btn.smart', text: '{"a": [1, 2, 3], "b": {"c": true}, "big": 18800000000000000123}' },
    { key: 'btn.compact', text: DOC },
    { key: 'btn.format', text: formatted },
  ]
  for (const { key, text } of layouts) {
    await tool(page, key).click()
    expect(await editorState(page), key).toEqual({ text, mode: 'text', dirty: true })
  }
})

test('after compact and smart the editor does not offer to format the text, as it does for a text that arrives on one line', async ({ page, problems }) => {
  void problems
  const compact = '{"a":"x,y","b":[1,2]}'
  const smart = '{"a": "x,y", "b": [1, 2]}'
  const question = panel(page).locator('.jse-message.jse-success')
  const view = (i: number) => panel(page).locator('.jse-group-button').nth(i).click()
  await setDoc(page, compact)
  await view(0)
  await expect(question).toBeVisible()
  // In the text view, and from the tree, which the tools leave for a new text view.
  await tool(page, 'btn.smart').click()
  await expect.poll(async () => (await editorState(page)).text).toBe(smart)
  await expect(question).toHaveCount(0)
  for (const [key, text] of [['btn.compact', compact], ['btn.smart', smart]]) {
    await view(1)
    await expect(panel(page).locator('.jse-tree-mode')).toBeVisible()
    await tool(page, key).click()
    await expect(panel(page).locator('.jse-text-mode')).toBeVisible()
    await expect.poll(async () => (await editorState(page)).text).toBe(text)
    await expect(question, key).toHaveCount(0)
  }
  // A text view that the user opens later asks again.
  await view(1)
  await setDoc(page, compact)
  await view(0)
  await expect(question).toBeVisible()
})

test('a view switch by its button, and a tool by its key in the tree, leave the keys in the view they open: Ctrl+Z undoes the tool', async ({ page, problems }) => {
  void problems
  const focusIn = (mode: string) => page.evaluate((m) => document.activeElement?.closest(`.jse-${m}-mode`) !== null, mode)
  for (const [button, mode] of [[0, 'text'], [2, 'table'], [1, 'tree'], [2, 'table'], [0, 'text'], [1, 'tree']] as const) {
    await panel(page).locator('.jse-group-button').nth(button).click()
    await expect(panel(page).locator(`.jse-${mode}-mode`)).toBeVisible()
    await expect.poll(() => focusIn(mode), `the button to the ${mode} view`).toBe(true)
  }
  const formatted = '{\n  "a": 1,\n  "b": [\n    1,\n    2\n  ]\n}'
  const compact = '{"a":1,"b":[1,2]}'
  const cases = [
    { doc: formatted, key: 'Shift+Alt+M', result: compact },
    { doc: compact, key: 'Shift+Alt+F', result: formatted },
    { doc: formatted, key: 'Shift+Alt+F', result: formatted },
  ]
  for (const { doc, key, result } of cases) {
    const name = `${key} on ${JSON.stringify(doc)}`
    await panel(page).locator('.jse-group-button').nth(1).click()
    await setDoc(page, doc)
    await panel(page).locator('.jse-tree-mode .jse-contents').first().click()
    await page.keyboard.press(key)
    await expect(panel(page).locator('.jse-text-mode'), name).toBeVisible()
    await expect.poll(async () => (await editorState(page)).text, name).toBe(result)
    await expect(panel(page).locator('.cm-content'), name).toBeFocused()
    await page.keyboard.press('Control+KeyZ')
    await expect.poll(async () => (await editorState(page)).text, name).toBe(doc)
  }
})

test('a document of a million characters and more is laid out from the tree as from the text view, and unescaped as formatted, also when an object repeats a key', async ({ page, problems }) => {
  void problems
  // Records one to a line, with a space after each comma and colon: every tool changes that.
  const large = (repeated: boolean) => page.evaluate((repeat) => {
    const record = (i: number) => `{"id": ${i}, "big": 188000000000000${10000 + i}, "f": ${i}.50, "s": "ключ \\"${i}\\" \\u0001 😀",` +
      ` "tags": ["a", "b"], "at": {"x": -${i}e-3, "y": [], "z": {}}${repeat && i === 5000 ? `, "id": ${i}` : ''}}`
    ;(window as any).__large = '[\n' + Array.from({ length: 9000 }, (_, i) => record(i)).join(',\n') + '\n]'
    return (window as any).__large.length as number
  }, repeated)
  /** Puts the large document in the view, runs the tool there and keeps its result as `name`. */
  const run = async (key: string, view: 0 | 1, name: string) => {
    await panel(page).locator('.jse-group-button').nth(view).click()
    await expect(panel(page).locator(view === 0 ? '.jse-text-mode' : '.jse-tree-mode')).toBeVisible()
    await page.evaluate(() => {
      const tabs = (window as any).velmorTabs
      tabs.panel(tabs.current()).editor.set({ text: (window as any).__large })
    })
    await tool(page, key).click()
    await expect(panel(page).locator('.jse-text-mode')).toBeVisible()
    await expect.poll(() => page.evaluate((kept) => {
      const tabs = (window as any).velmorTabs
      const text = tabs.panel(tabs.current()).editor.get().text
      if (text === (window as any).__large) return false
      ;(window as any)[kept] = text
      return true
    }, name)).toBe(true)
  }
  for (const repeated of [false, true]) {
    expect(await large(repeated)).toBeGreaterThan(1_000_000)
    for (const key of ['btn.format', 'btn.compact', 'btn.smart', 'btn.repair']) {
      await run(key, 1, '__fromTree')
      await run(key, 0, '__fromText')
      expect(await page.evaluate(() => (window as any).__fromTree === (window as any).__fromText), `${key}, repeated key: ${repeated}`).toBe(true)
    }
    // Unescaped, the string of the document is the document formatted.
    await run('btn.format', 0, '__formatted')
    await panel(page).locator('.jse-group-button').nth(1).click()
    await page.evaluate(() => {
      const tabs = (window as any).velmorTabs
      tabs.panel(tabs.current()).editor.set({ text: JSON.stringify((window as any).__large) })
    })
    await more(page, 'Разэкранировать строку')
    await expect.poll(() => page.evaluate(() => {
      const tabs = (window as any).velmorTabs
      return tabs.panel(tabs.current()).editor.get().text === (window as any).__formatted
    }), `unescape, repeated key: ${repeated}`).toBe(true)
  }
})

test('repair fixes invalid text in place and undoably; a valid document is formatted instead', async ({ page, problems }) => {
  void problems
  await setDoc(page, "{a: 1, 'b': [2, 3,],}")
  await tool(page, 'btn.repair').click()
  await expect(page.locator('.toast-ok')).toContainText('JSON исправлен')
  const repaired = await editorState(page)
  expect(repaired).toEqual({ text: '{\n  "a": 1,\n  "b": [\n    2,\n    3\n  ]\n}', mode: 'tree', dirty: true })

  await tool(page, 'btn.repair').click()
  await expect(page.locator('.toast-info').filter({ hasText: 'JSON корректен' })).toBeVisible()
  expect((await editorState(page)).mode).toBe('text')

  await setDoc(page, '')
  await tool(page, 'btn.repair').click()
  await expect(page.locator('.toast-error')).toContainText('Не удалось исправить')
})

test('escape then unescape gives the document back; unescape of a non-string warns', async ({ page, problems }) => {
  void problems
  await more(page, 'Превратить в строку (экранировать)')
  const escaped = await editorState(page)
  expect(escaped.text).toBe(JSON.stringify(DOC))
  expect(escaped.mode).toBe('tree')

  await more(page, 'Разэкранировать строку')
  expect((await editorState(page)).text).toBe('{\n  "a": [\n    1,\n    2,\n    3\n  ],\n  "b": {\n    "c": true\n  },\n  "big": 18800000000000000123\n}')

  await more(page, 'Разэкранировать строку')
  await expect(page.locator('.toast-warn')).toContainText('Документ не является строкой')

  // A string holding JSON with a trailing comma unescapes through repair.
  await setDoc(page, JSON.stringify('{"x": [1, 2,],}'))
  await more(page, 'Разэкранировать строку')
  expect((await editorState(page)).text).toBe('{\n  "x": [\n    1,\n    2\n  ]\n}')
})

test('copy and copy escaped put the texts on the clipboard; an invalid document copies nothing escaped', async ({ page, context, problems }) => {
  void problems
  await context.grantPermissions(['clipboard-read', 'clipboard-write'])
  await more(page, 'Копировать JSON')
  await expect(page.locator('.toast').filter({ hasText: 'Скопировано' }).first()).toBeVisible()
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(DOC)
  await more(page, 'Копировать экранированно')
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(JSON.stringify(DOC))

  await setDoc(page, '{"broken": ')
  await more(page, 'Копировать экранированно')
  await expect(page.locator('.toast-error')).toContainText('ошибку синтаксиса')
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(JSON.stringify(DOC))
})

test('clear asks first: no keeps everything, yes empties it and the status does not call it valid', async ({ page, problems }) => {
  void problems
  await tool(page, 'btn.format').click()
  const before = await editorState(page)

  await more(page, 'Очистить')
  await expect(page.locator('#modal')).toContainText('Очистить документ в панели?')
  await page.locator('#modal').getByRole('button', { name: 'Отмена' }).click()
  await expect(page.locator('#modal')).toBeHidden()
  expect(await editorState(page)).toEqual(before)

  await more(page, 'Очистить')
  await page.locator('#modal').getByRole('button', { name: 'Очистить' }).click()
  await expect(page.locator('#modal')).toBeHidden()
  expect((await editorState(page)).text).toBe('')
  await expect(validity(page)).toHaveText('● ошибка синтаксиса')
  await expect(validity(page)).not.toHaveText(/корректен/)
})

test('a copy that the clipboard and the copy command both refuse says so, not that it copied', async ({ page, problems }) => {
  void problems
  // Starting the page takes most of the time; on a busy machine more than the default allows.
  test.setTimeout(90_000)
  await page.evaluate(() => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: () => Promise.reject(new DOMException('denied', 'NotAllowedError')) } })
    document.execCommand = () => false
  })
  await more(page, 'Копировать JSON')
  await expect(page.locator('.toast-error')).toContainText('Не удалось скопировать')
  await expect(page.locator('.toast').filter({ hasText: 'Скопировано' })).toHaveCount(0)
})
