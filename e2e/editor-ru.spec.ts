import type { Page } from '@playwright/test'
import { test, expect, seed, start } from './fixtures'
import { latinLeftInComponent } from './editor-ru-audit'
import { componentSelector, skipSelector } from '../web/i18n/editor-ru-texts'

// Each test starts the page and walks several views and dialogs: on a busy machine that takes a while.
test.describe.configure({ timeout: 60_000 })

const panel = (page: Page) => page.locator('section.panel.active')
const MODES = ['text', 'tree', 'table'] as const
/** The component's mode buttons, in its order: text, tree, table. */
const modeButton = (page: Page, mode: (typeof MODES)[number]) => panel(page).locator('.jse-group-button').nth(MODES.indexOf(mode))

async function open(page: Page, doc: string, lang: 'ru' | 'en' = 'ru'): Promise<void> {
  await seed(page, { 'doc.left': doc, lang })
  await start(page)
}

/** The keys of the current document. */
function keys(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const c = tabs.panel(tabs.current()).editor.get()
    return Object.keys(c.json !== undefined ? c.json : JSON.parse(c.text))
  })
}

const audit = (page: Page) => page.evaluate(latinLeftInComponent, { component: componentSelector, skip: skipSelector })

/** Every text and watched attribute of the component, in document order. */
const componentTexts = (page: Page) => panel(page).locator('.jse-main').evaluate((root) => {
  const out: string[] = []
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT)
  for (let n: Node | null = walker.currentNode; n; n = walker.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE) out.push((n as Text).data)
    else for (const a of ['title', 'aria-label', 'placeholder']) out.push((n as Element).getAttribute(a) ?? '')
  }
  return out
})

test('editing the key "Copy", or typing the key "text", keeps the key as typed', async ({ page, problems }) => {
  void problems
  await open(page, '{"Copy":1,"b":2}')
  await expect(panel(page).locator('.jse-main')).toContainText('Текст')
  await panel(page).locator('.jse-key', { hasText: 'Copy' }).dblclick()
  await expect(panel(page).locator('.jse-editable-div')).toHaveText('Copy')
  await page.keyboard.press('Enter')
  await expect(panel(page).locator('.jse-key').first()).toHaveText('Copy')

  await panel(page).locator('.jse-key', { hasText: /^b$/ }).dblclick()
  await page.keyboard.press('Control+KeyA')
  await page.keyboard.type('text')
  await expect(panel(page).locator('.jse-editable-div')).toHaveText('text')
  await page.keyboard.press('Enter')
  await expect(panel(page).locator('.jse-key').nth(1)).toHaveText('text')
  expect(await keys(page)).toEqual(['Copy', 'text'])
})

test('the path field of a dialog shows the user\'s key "Copy" as it is, and the root in Russian', async ({ page, problems }) => {
  void problems
  await open(page, '{"Copy":[3,1,2]}')
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.transform({ rootPath: ['Copy'] })
  })
  await expect(page.locator('.jse-modal input.jse-path')).toHaveValue('Copy')
  await expect(page.locator('.jse-modal')).toContainText('Исходные данные')
  await page.keyboard.press('Escape')
  await expect(page.locator('.jse-modal')).toHaveCount(0)
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.transform({ rootPath: [] })
  })
  await expect(page.locator('.jse-modal input.jse-path')).toHaveValue('(корень документа)')
})

test('ru → en → ru puts back every English text and then translates the page anew', async ({ page, problems }) => {
  void problems
  await open(page, '{"Copy":[1,2,3],"text":{"a":true}}', 'en')
  await expect(panel(page).locator('.jse-tag').first()).toHaveText('3 items')
  const english = await componentTexts(page)
  await page.locator('#lang-toggle').click()
  await expect(panel(page).locator('.jse-tag').first()).toHaveText('3 элемента')
  await expect(modeButton(page, 'tree')).toHaveAttribute('title', 'Режим «Дерево» (сейчас: дерево)')
  const russian = await componentTexts(page)
  expect(russian).not.toEqual(english)
  await page.locator('#lang-toggle').click()
  await expect(panel(page).locator('.jse-tag').first()).toHaveText('3 items')
  await expect.poll(() => componentTexts(page)).toEqual(english)
  await page.locator('#lang-toggle').click()
  await expect(panel(page).locator('.jse-tag').first()).toHaveText('3 элемента')
  await expect.poll(() => componentTexts(page)).toEqual(russian)
})

test('the schema\'s type message and the empty key\'s placeholder read in Russian, and in English after a switch', async ({ page, problems }) => {
  void problems
  await open(page, '{"":1,"a":2}')
  await panel(page).locator('[data-i18n-title="btn.schema"]').click()
  await page.locator('#modal input[name="schema-src"][value="text"]').check()
  await page.locator('#modal textarea').fill('{"properties": {"a": {"type": ["string", "null"]}}}')
  await page.locator('#modal').getByRole('button', { name: 'Применить' }).click()
  await modeButton(page, 'text').click()
  await expect(panel(page).locator('.jse-validation-errors-overview')).toContainText('должно быть строкой или null')
  await modeButton(page, 'tree').click()
  const placeholder = () => panel(page).locator('.jse-key.jse-empty').evaluate((el) => getComputedStyle(el, '::after').content)
  await expect.poll(placeholder).toBe('"ключ"')
  await page.locator('#lang-toggle').click()
  await expect.poll(placeholder).toBe('"key"')
})

test('the audit: every view and dialog in Russian leaves no English of the component outside the user\'s data', async ({ page, problems }) => {
  void problems
  test.setTimeout(90_000)
  await open(page, '[{"Copy":1,"text":"https://example.com","c":"#ff0000","t":true,"n":null},{"Copy":2,"text":"y"}]')
  const found: Record<string, string[]> = {}
  const look = async (where: string) => {
    const left = await audit(page)
    if (left.length) found[where] = left
  }

  await expect(panel(page).locator('.jse-tree-mode')).toBeVisible()
  await look('tree')
  await panel(page).locator('.jse-key').first().click()
  await page.keyboard.press('Control+KeyQ')
  await expect(page.locator('div.jse-contextmenu')).toBeVisible()
  await look('context menu')
  await page.keyboard.press('Escape')

  for (const [title, label] of [['Сортировать', 'sort dialog'], ['Преобразовать: фильтр, сортировка, выбор полей', 'transform dialog']] as const) {
    await panel(page).locator(`.jse-menu button[title="${title}"]`).click()
    await expect(page.locator('.jse-modal')).toBeVisible()
    await look(label)
    await page.locator('.jse-modal .svelte-select').first().click()
    await expect(page.locator('.jse-modal .svelte-select .svelte-select-list')).toBeVisible()
    await look(label + ', its list')
    await page.keyboard.press('Escape')
    await expect(page.locator('.jse-modal .svelte-select .svelte-select-list')).toHaveCount(0)
    await page.locator('.jse-modal button.jse-close').first().click()
    await expect(page.locator('.jse-modal')).toHaveCount(0)
  }

  await panel(page).locator('.jse-menu button[title^="Поиск"]').click()
  await expect(panel(page).locator('.jse-search-box')).toBeVisible()
  await look('tree search')
  await page.keyboard.press('Escape')

  await modeButton(page, 'table').click()
  await expect(panel(page).locator('.jse-table-mode')).toBeVisible()
  await look('table')

  await modeButton(page, 'text').click()
  await expect(panel(page).locator('.cm-content')).toBeVisible()
  await look('text')
  await panel(page).locator('.cm-content').click()
  await page.keyboard.press('Control+KeyF')
  await expect(panel(page).locator('.cm-search')).toBeVisible()
  await look('text search')
  await page.keyboard.press('Escape')

  // A document that does not parse, in the text view and in the tree.
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.set({ text: '{"a": 1,,}' })
  })
  await expect(panel(page).locator('.jse-message.jse-error')).toBeVisible()
  await look('text with a parse error')
  await modeButton(page, 'tree').click()
  await expect(panel(page).locator('.jse-message')).toBeVisible()
  await look('tree of a repaired document')

  // An object in the table view, and an empty document.
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.set({ json: { a: 1 } })
  })
  await modeButton(page, 'table').click()
  await expect(panel(page).locator('.jse-table-mode')).toContainText('Объект')
  await look('table of an object')
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.set({ text: '' })
  })
  await look('table of an empty document')
  await modeButton(page, 'tree').click()
  await look('tree of an empty document')

  expect(found).toEqual({})
})

test('the first column of a table of plain values is "значения", a key "values" stays', async ({ page, problems }) => {
  void problems
  await open(page, '[1, 2, 18800000000000000123]')
  await modeButton(page, 'table').click()
  await expect(panel(page).locator('.jse-column-header').first()).toHaveText('значения')
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.set({ text: '[{"values": 1}, {"values": 2}]' })
  })
  await expect(panel(page).locator('.jse-column-header').first()).toHaveText('values')
})
