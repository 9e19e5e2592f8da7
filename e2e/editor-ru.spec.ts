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

/** The title of each column header of the table view. */
const headerTitles = (page: Page) => panel(page).locator('.jse-column-header').evaluateAll((els) => els.map((e) => e.getAttribute('title')))
const SORT_RU = ' (нажмите, чтобы отсортировать по этому столбцу)'
const SORT_EN = ' (Click to sort the data by this column)'
/** Keys that read like the component's own texts, or like the engines' messages. */
const LOOKALIKE_KEYS = ['3 items', 'Color red', 'Unexpected token']

test('keys that read like the component\'s texts stay as written in the navigation bar and the column headers, in both languages', async ({ page, problems }) => {
  void problems
  await open(page, '{"root":{"3 items":{"x":0},"Color red":{"x":1},"Unexpected token":{"x":2}}}')
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.select({ type: 'value', path: ['root', '3 items', 'x'] })
  })
  // The arrow after "root" lists the keys inside it.
  await panel(page).locator('.jse-navigation-bar-arrow').nth(1).click()
  const items = page.locator('.jse-navigation-bar-dropdown-item')
  await expect(items).toHaveCount(3)
  expect(await items.evaluateAll((els) => els.map((e) => [e.getAttribute('title'), e.textContent?.trim()]))).toEqual(LOOKALIKE_KEYS.map((k) => [k, k]))
  await page.keyboard.press('Escape')

  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const editor = tabs.panel(tabs.current()).editor
    editor.select(null)
    editor.set({ json: [{ '3 items': 1, 'Color red': 2, 'Unexpected token': 3 }] })
  })
  await modeButton(page, 'table').click()
  await expect.poll(() => headerTitles(page)).toEqual(LOOKALIKE_KEYS.map((k) => k + SORT_RU))
  await page.locator('#lang-toggle').click()
  await expect.poll(() => headerTitles(page)).toEqual(LOOKALIKE_KEYS.map((k) => k + SORT_EN))
  await page.locator('#lang-toggle').click()
  await expect.poll(() => headerTitles(page)).toEqual(LOOKALIKE_KEYS.map((k) => k + SORT_RU))
})

test('a key named "(document root)" stays as written in the path field of the sort and transform dialogs', async ({ page, problems }) => {
  void problems
  await open(page, '{"(document root)":[3,1,2]}')
  for (const open of ['sort', 'transform'] as const) {
    await page.evaluate((how) => {
      const tabs = (window as any).velmorTabs
      const editor = tabs.panel(tabs.current()).editor
      if (how === 'transform') editor.transform({ rootPath: ['(document root)'] })
      else {
        editor.focus()
        editor.select({ type: 'value', path: ['(document root)'] })
      }
    }, open)
    if (open === 'sort') {
      await page.keyboard.press('Control+KeyQ')
      await page.locator('div.jse-contextmenu button[title="Сортировать массив или объект"]').click()
    }
    const field = page.locator('.jse-modal input.jse-path')
    await expect(field).toHaveValue('(document root)')
    // Past the microtask in which the layer writes the root's name.
    await expect(page.locator('.jse-modal')).toContainText(open === 'sort' ? 'Направление' : 'Исходные данные')
    await expect(field).toHaveValue('(document root)')
    await page.keyboard.press('Escape')
    await expect(page.locator('.jse-modal')).toHaveCount(0)
  }
})

test('the component\'s own texts beside the user\'s data, and its messages, read in Russian', async ({ page, problems }) => {
  void problems
  test.setTimeout(90_000)
  const long = 'a'.repeat(3000)
  await open(page, JSON.stringify({ s: long, c: '#ff0000', list: [1, 2, 'x', 4, 5], nested: { a: [1, 2, 3] } }))
  const found: Record<string, string | null> = {}
  const note = async (what: string, read: () => Promise<string | null>) => {
    found[what] = await read()
  }

  // Tree: a long value's tag, the colour picker's field.
  await note('show more', () => panel(page).locator('.jse-value .jse-tag').first().textContent())
  await panel(page).locator('.jse-color-picker-button').click()
  await note('colour field', () => page.locator('.jse-color-picker-popup input').getAttribute('aria-label'))
  await page.keyboard.press('Escape')

  // The context menu opened from its pointer shows a tip.
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.select({ type: 'value', path: ['c'] })
  })
  await panel(page).locator('.jse-context-menu-pointer').first().click()
  await note('tip', () => page.locator('div.jse-contextmenu .jse-tip-text').textContent())
  await page.keyboard.press('Escape')

  // The transform dialog: the wizard's item root, an engine's error.
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.transform({ rootPath: ['list'] })
  })
  await page.locator('.jse-modal .svelte-select').first().click()
  await note('item root', () => page.locator('.jse-modal .svelte-select .list-item').first().textContent())
  await page.keyboard.press('Escape')
  await page.locator('.jse-modal textarea.jse-query').fill('filter(.x ==')
  await expect(page.locator('.jse-modal .jse-preview.jse-error')).toBeVisible()
  await note('query error', () => page.locator('.jse-modal .jse-preview.jse-error').textContent())
  await page.locator('.jse-modal button.jse-close').first().click()
  await expect(page.locator('.jse-modal')).toHaveCount(0)

  // Table: the pointer of a selected cell; the nested table's plain values.
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.select(null)
  })
  await modeButton(page, 'table').click()
  await expect(panel(page).locator('.jse-table-mode')).toContainText('Объект с вложенными массивами')
  await panel(page).locator('.jse-table-mode button', { hasText: /^Изменить$/ }).first().click()
  await note('nested values', async () => (await page.locator('.jse-modal .jse-column-header').first().textContent())?.trim() ?? null)
  await page.keyboard.press('Escape')
  await expect(page.locator('.jse-modal')).toHaveCount(0)
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const editor = tabs.panel(tabs.current()).editor
    editor.set({ json: [{ a: 1 }, { a: 2 }] })
    editor.select({ type: 'value', path: ['0', 'a'] })
  })
  await note('cell pointer', () => panel(page).locator('.jse-table-cell .jse-context-menu-pointer').getAttribute('title'))

  // Text: the editor's label, a folded block, the go-to-line field, a count of schema errors.
  await page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.set({ text: '{\n  "list": [1, 2, 3, 4, 5]\n}' })
  })
  await modeButton(page, 'text').click()
  await note('text label', () => panel(page).locator('.cm-content').getAttribute('aria-label'))
  await panel(page).locator('.cm-line').first().click()
  await page.keyboard.press('Control+Shift+BracketLeft')
  await note('unfold', () => panel(page).locator('.cm-foldPlaceholder').getAttribute('title'))
  await note('folded code', () => panel(page).locator('.cm-foldPlaceholder').getAttribute('aria-label'))
  await page.keyboard.press('Control+Alt+KeyG')
  await note('go to line', async () => (await panel(page).locator('.cm-panel label').first().textContent())?.trim() ?? null)
  await page.keyboard.press('Escape')

  expect(found).toEqual({
    'show more': 'Показать полностью (3.0 KB)',
    'colour field': 'Введите название цвета или его шестнадцатеричный код',
    tip: 'Подсказка: контекстное меню открывается правым кликом или сочетанием Ctrl+Q',
    'item root': '(элемент целиком)',
    'query error': 'Синтаксическая ошибка: Ожидается значение (позиция 12)',
    'nested values': 'значения',
    'cell pointer': 'Контекстное меню (правый клик по выделению или Ctrl+Q)',
    'text label': 'Редактор JSON',
    unfold: 'развернуть',
    'folded code': 'свёрнутый код',
    'go to line': 'Перейти к строке:',
  })
})
