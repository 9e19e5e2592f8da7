import { test, expect, seed, start } from './fixtures'
import type { Page } from '@playwright/test'

// Every test starts the whole editor, which takes a while on a loaded machine.
test.describe.configure({ timeout: 60_000 })

/** Dispatches a key-down on `selector` and answers whether some listener prevented its default. */
async function keyPrevented(page: Page, init: KeyboardEventInit, selector = 'body'): Promise<boolean> {
  // Plain data crosses into the page; the event is built there.
  const data = { init: { ...init } as Record<string, string | boolean>, selector }
  return page.evaluate(({ init, selector }) => {
    const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
    document.querySelector(selector)!.dispatchEvent(e)
    return e.defaultPrevented
  }, data)
}

// The values a Russian layout gives for these keys; only the physical key may count.
const RUSSIAN_KEYS: [string, KeyboardEventInit][] = [
  ['Ctrl+O', { code: 'KeyO', key: 'щ', ctrlKey: true }],
  ['Cmd+O', { code: 'KeyO', key: 'щ', metaKey: true }],
  ['Ctrl+S', { code: 'KeyS', key: 'ы', ctrlKey: true }],
  ['Ctrl+Shift+S', { code: 'KeyS', key: 'Ы', ctrlKey: true, shiftKey: true }],
  ['Ctrl+/', { code: 'Slash', key: '.', ctrlKey: true }],
  ['Shift+Alt+F', { code: 'KeyF', key: 'А', shiftKey: true, altKey: true }],
  ['Shift+Alt+M', { code: 'KeyM', key: 'Ь', shiftKey: true, altKey: true }],
  ['Shift+Alt+S', { code: 'KeyS', key: 'Ы', shiftKey: true, altKey: true }],
  ['Shift+Alt+R', { code: 'KeyR', key: 'К', shiftKey: true, altKey: true }],
]

/** Presses a key as the browser gets it from a Russian layout: the physical `code`, the Cyrillic `key`. */
async function russianKey(page: Page, code: string, key: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean } = {}) {
  const cdp = await page.context().newCDPSession(page)
  const modifiers = (mods.alt ? 1 : 0) | (mods.ctrl ? 2 : 0) | (mods.shift ? 8 : 0)
  const windowsVirtualKeyCode = code.startsWith('Key') ? code.charCodeAt(3) : 0
  for (const type of ['rawKeyDown', 'keyUp'] as const) {
    await cdp.send('Input.dispatchKeyEvent', { type, modifiers, code, key, windowsVirtualKeyCode })
  }
  await cdp.detach()
}

const documentText = (page: Page) => page.evaluate(() => {
  const content = (window as any).editorLeft.get()
  return content.text ?? JSON.stringify(content.json)
})

test('Ctrl+O, Ctrl+S, Ctrl+Shift+S and Shift+Alt+F/M act by the physical key of a Russian layout', async ({ page, problems }) => {
  void problems
  test.slow()
  await seed(page, { 'doc.left': '{"a":1,"b":[1,2]}' })
  // Listening from the start: the file chooser is caught only once its interception is on.
  let choosers = 0
  const downloads: string[] = []
  page.on('filechooser', () => choosers++)
  page.on('download', (d) => downloads.push(d.suggestedFilename()))
  await start(page)
  await russianKey(page, 'KeyO', 'щ', { ctrl: true })
  await expect.poll(() => choosers).toBe(1)

  await russianKey(page, 'KeyS', 'ы', { ctrl: true })
  await expect.poll(() => downloads).toEqual(['document.json'])

  await russianKey(page, 'KeyS', 'Ы', { ctrl: true, shift: true })
  await expect(page.locator('#modal')).toHaveAttribute('open')
  await expect(page.locator('#modal h2')).toContainText('Сохранить на диск')
  await page.keyboard.press('Escape')

  await russianKey(page, 'KeyF', 'А', { alt: true, shift: true })
  await expect.poll(() => documentText(page)).toContain('\n  "a": 1')
  await russianKey(page, 'KeyM', 'Ь', { alt: true, shift: true })
  await expect.poll(() => documentText(page)).toBe('{"a":1,"b":[1,2]}')
})

test('the shortcut keys are inert while the modal is open', async ({ app }) => {
  for (const [name, init] of RUSSIAN_KEYS) {
    expect(await keyPrevented(app, init), name).toBe(true)
    await app.evaluate(() => (document.getElementById('modal') as HTMLDialogElement).close())
  }
  expect(await keyPrevented(app, { code: 'KeyO', key: 'щ' }), 'a plain letter').toBe(false)
  expect(await keyPrevented(app, { code: 'KeyN', key: 'т', altKey: true }), 'Alt+N outside compare mode').toBe(false)

  await app.keyboard.press('Control+Slash')
  const dialog = app.locator('#modal')
  await expect(dialog).toHaveAttribute('open')
  await expect(dialog.locator('h2')).toHaveText('Горячие клавиши')
  for (const [name, init] of [...RUSSIAN_KEYS, ['?', { key: '?', code: 'Slash', shiftKey: true }] as const]) {
    expect(await keyPrevented(app, init as KeyboardEventInit), `${name} with the modal open`).toBe(false)
  }
  await expect(dialog.locator('h2')).toHaveText('Горячие клавиши')
})

test('"?" opens the hotkeys dialog, but typed into a field or the text view it is a character', async ({ app }) => {
  await app.keyboard.press('Shift+Slash')
  const dialog = app.locator('#modal')
  await expect(dialog).toHaveAttribute('open')
  const rows = dialog.locator('table.hotkeys tr')
  await expect(rows).toHaveCount(38)
  await expect(rows.nth(0).locator('kbd')).toHaveText('Ctrl+T / Ctrl+N')
  await expect(rows.nth(14)).toContainText('Открыть файл с диска')
  await expect(dialog.locator('.modal-footer button')).toHaveText(['Закрыть'])
  await app.keyboard.press('Escape')
  await expect(dialog).not.toHaveAttribute('open')

  const panel = app.locator('section.panel.active')
  await panel.getByRole('button', { name: /^(text|Текст)$/ }).click()
  const content = panel.locator('.cm-content')
  await content.click()
  await app.keyboard.press('Control+End')
  await app.keyboard.type('?')
  await expect(dialog).not.toHaveAttribute('open')
  await expect(content).toContainText('}?')

  expect(await keyPrevented(app, { key: '?', code: 'Slash', shiftKey: true }, '#file-input')).toBe(false)
})

test('the hotkeys dialog uses ⌘ and ⌥ on Apple platforms, in the current language', async ({ page, problems }) => {
  void problems
  await seed(page, { lang: 'en' })
  await page.addInitScript(() => Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' }))
  await start(page)
  await page.getByRole('button', { name: 'Help', exact: true }).click()
  await page.locator('.dropdown').getByRole('menuitem', { name: /Keyboard shortcuts/ }).click()
  const keys = page.locator('#modal table.hotkeys kbd')
  await expect(keys).toHaveCount(38)
  const texts = await keys.allTextContents()
  expect(texts).toContain('⌘+Shift+S')
  expect(texts).toContain('Shift+⌥+F')
  expect(texts.join(' ')).not.toMatch(/Ctrl|Alt/)
  await expect(page.locator('#modal h2')).toHaveText('Keyboard shortcuts')
})

test('Escape that closes a dropdown stays in full screen; the next Escape leaves it', async ({ app }) => {
  const panel = app.locator('section.panel.active')
  await panel.locator('.panel-tools button').last().click()
  await expect(panel).toHaveClass(/fullscreen/)
  // The menu bar lies under the full-screen panel; its dropdown still opens above it.
  await app.evaluate(() => (document.querySelector('.menu-btn') as HTMLElement).click())
  await expect(app.locator('.dropdown')).toBeVisible()
  await app.keyboard.press('Escape')
  await expect(app.locator('.dropdown')).toHaveCount(0)
  await expect(panel).toHaveClass(/fullscreen/)
  await expect(app.locator('body')).toHaveClass(/has-fullscreen/)
  await app.keyboard.press('Escape')
  await expect(panel).not.toHaveClass(/fullscreen/)
})

test('menu bar: four groups and settings; a click toggles its dropdown; rows run their commands', async ({ app }) => {
  const buttons = app.locator('#mainmenu > button')
  await expect(buttons).toHaveText(['Файл', 'Вид', 'Инструменты', 'Справка', ''])
  await expect(buttons.last()).toHaveAttribute('title', 'Настройки…')
  const view = buttons.nth(1)
  await view.click()
  await expect(view).toHaveAttribute('aria-expanded', 'true')
  const menu = app.locator('.dropdown')
  await expect(menu.locator('.dd-item').first()).toContainText('Следующая вкладка')
  await expect(menu.locator('.dd-item').first().locator('kbd')).toHaveText('Ctrl+Tab')
  await view.click()
  await expect(menu).toHaveCount(0)
  await expect(view).toHaveAttribute('aria-expanded', 'false')

  // View › theme switches the theme; Help › shortcuts opens the dialog; the settings button its dialog.
  const before = await app.evaluate(() => document.documentElement.dataset.theme)
  await view.click()
  await menu.getByRole('menuitem', { name: 'Тёмная / светлая тема' }).click()
  await expect(app.locator('html')).not.toHaveAttribute('data-theme', before!)
  await buttons.nth(3).click()
  await menu.getByRole('menuitem', { name: /Горячие клавиши/ }).click()
  await expect(app.locator('#modal h2')).toHaveText('Горячие клавиши')
  await app.keyboard.press('Escape')
  await buttons.last().click()
  await expect(app.locator('#modal h2')).toHaveText('Настройки')
})

test('outside the host, Help › Check for updates says there is nothing new', async ({ app }) => {
  await app.getByRole('button', { name: 'Справка', exact: true }).click()
  await app.locator('.dropdown').getByRole('menuitem', { name: 'Проверить обновления' }).click()
  await expect(app.locator('.toast.toast-info')).toHaveText(/У вас последняя версия \(\)\./)
})

test('toasts stay visible and their buttons usable above the modal dialog', async ({ app }) => {
  await app.getByRole('button', { name: 'Справка', exact: true }).click()
  await app.locator('.dropdown').getByRole('menuitem', { name: 'Проверить обновления' }).click()
  const toast = app.locator('.toast')
  await expect(toast).toBeVisible()
  await app.keyboard.press('Control+Slash')
  await expect(app.locator('#modal')).toHaveAttribute('open')
  // A real click: it lands only when nothing covers the button and it is not inert.
  await toast.locator('.toast-x').click({ timeout: 3000 })
  await expect(toast).toHaveCount(0)
  await expect(app.locator('#modal')).toHaveAttribute('open')
  await app.keyboard.press('Escape')
  await expect(app.locator('#modal')).not.toHaveAttribute('open')
  await expect(app.locator('body > #toasts')).toHaveCount(1)
})

test.describe('mobile menu', () => {
  test.use({ viewport: { width: 400, height: 800 } })

  test('four closed sections, a separator and the settings row; the focus stays inside', async ({ app }) => {
    const button = app.locator('#hamburger')
    await expect(app.locator('#mainmenu')).toBeHidden()
    await button.click()
    const sheet = app.locator('#mobile-menu')
    await expect(sheet).toHaveAttribute('role', 'dialog')
    await expect(sheet).toHaveAttribute('aria-label', 'Главное меню')
    await expect(button).toHaveAttribute('aria-expanded', 'true')
    const heads = sheet.locator('.mm-sec-btn')
    await expect(heads).toHaveText(['Файл', 'Вид', 'Инструменты', 'Справка'])
    for (const h of await heads.all()) await expect(h).toHaveAttribute('aria-expanded', 'false')
    await expect(sheet.locator(':scope > *')).toHaveCount(6)
    await expect(sheet.locator(':scope > .mm-sep-main')).toHaveCount(1)
    await expect(sheet.locator('#mm-settings')).toHaveText('Настройки')
    await expect(sheet.locator('.mm-sec').nth(2).locator('.mm-sec-inner > :last-child')).toHaveText('JSON Schema…')
    await expect(sheet.locator('kbd')).toHaveCount(0)
    await expect(heads.first()).toBeFocused()

    // Only the headers and the settings row take the focus while every section is closed.
    await app.keyboard.press('ArrowUp')
    await expect(sheet.locator('#mm-settings')).toBeFocused()
    await app.keyboard.press('Tab')
    await expect(heads.first()).toBeFocused()
    await app.keyboard.press('Shift+Tab')
    await expect(sheet.locator('#mm-settings')).toBeFocused()
    await app.keyboard.press('ArrowDown')
    await expect(heads.first()).toBeFocused()

    // One section at a time.
    await heads.nth(1).click()
    await expect(heads.nth(1)).toHaveAttribute('aria-expanded', 'true')
    await heads.nth(2).click()
    await expect(heads.nth(1)).toHaveAttribute('aria-expanded', 'false')
    await expect(heads.nth(2)).toHaveAttribute('aria-expanded', 'true')
    await app.keyboard.press('ArrowDown')
    await expect(sheet.locator('.mm-sec').nth(2).locator('.mm-sec-inner .mm-row').first()).toBeFocused()

    await app.keyboard.press('Escape')
    await expect(sheet).toHaveCount(0)
    await expect(button).toBeFocused()
    await expect(button).toHaveAttribute('aria-expanded', 'false')
    await expect(app.locator('html')).not.toHaveClass(/mm-lock/)
  })

  test('a row runs its command and closes the menu; widening past 767 px closes it', async ({ app }) => {
    await app.locator('#hamburger').click()
    const sheet = app.locator('#mobile-menu')
    await sheet.locator('.mm-sec-btn', { hasText: 'Справка' }).click()
    await sheet.getByRole('button', { name: 'Горячие клавиши' }).click()
    await expect(app.locator('#modal h2')).toHaveText('Горячие клавиши')
    await expect(sheet).toHaveCount(0)
    await app.keyboard.press('Escape')

    await app.locator('#hamburger').click()
    await expect(app.locator('#mobile-menu')).toBeVisible()
    await app.setViewportSize({ width: 768, height: 800 })
    await expect(app.locator('#mobile-menu')).toHaveCount(0)
    await expect(app.locator('html')).not.toHaveClass(/mm-lock/)
    await expect(app.locator('#hamburger')).toBeHidden()
  })

  test('after a language switch the menu bar and the open mobile menu are in the new language', async ({ app }) => {
    await app.locator('#hamburger').click()
    await app.evaluate(() => (document.getElementById('lang-toggle') as HTMLElement).click())
    const sheet = app.locator('#mobile-menu')
    await expect(sheet.locator('.mm-sec-btn')).toHaveText(['File', 'View', 'Tools', 'Help'])
    await expect(sheet.locator('#mm-settings')).toHaveText('Settings')
    await app.keyboard.press('Escape')
    await app.setViewportSize({ width: 1280, height: 820 })
    await expect(app.locator('#mainmenu > button')).toHaveText(['File', 'View', 'Tools', 'Help', ''])
    await expect(app.locator('#mainmenu > button').last()).toHaveAttribute('title', 'Settings…')
    await app.locator('#mainmenu > button').first().click()
    await expect(app.locator('.dropdown .dd-item').first()).toContainText('New tab')
  })
})

test.describe('theme in a dark system', () => {
  test.use({ colorScheme: 'dark' })

  test('follows the system until the first toggle, which gives light and is stored', async ({ app }) => {
    const html = app.locator('html')
    await expect(html).toHaveAttribute('data-theme', 'dark')
    await expect(app.locator('body')).toHaveClass(/jse-theme-dark/)
    await expect(app.locator('meta[name="theme-color"]')).toHaveAttribute('content', '#111827')
    await app.emulateMedia({ colorScheme: 'light' })
    await expect(html).toHaveAttribute('data-theme', 'light')
    await app.emulateMedia({ colorScheme: 'dark' })
    await expect(html).toHaveAttribute('data-theme', 'dark')

    await app.locator('#theme-toggle').click()
    await expect(html).toHaveAttribute('data-theme', 'light')
    await expect(app.locator('body')).not.toHaveClass(/jse-theme-dark/)
    await expect(app.locator('meta[name="theme-color"]')).toHaveAttribute('content', '#0f766e')
    expect(await app.evaluate(() => JSON.parse(localStorage.getItem('velmor.ui')!).theme)).toBe('light')
    await app.emulateMedia({ colorScheme: 'light' })
    await app.emulateMedia({ colorScheme: 'dark' })
    await expect(html).toHaveAttribute('data-theme', 'light')
  })
})

test('File and View rows reach the tab workspace', async ({ app }) => {
  const tabs = app.locator('.tab')
  await expect(tabs).toHaveCount(1)
  const file = app.getByRole('button', { name: 'Файл', exact: true })
  const menu = app.locator('.dropdown')
  await file.click()
  await menu.getByRole('menuitem', { name: /Новая вкладка/ }).click()
  await expect(tabs).toHaveCount(2)
  const second = await app.evaluate(() => (window as any).velmorTabs.current())
  await app.getByRole('button', { name: 'Вид', exact: true }).click()
  await menu.getByRole('menuitem', { name: /Предыдущая вкладка/ }).click()
  await expect.poll(() => app.evaluate(() => (window as any).velmorTabs.current())).not.toBe(second)
  await file.click()
  await menu.getByRole('menuitem', { name: /Закрыть вкладку/ }).click()
  await expect(tabs).toHaveCount(1)
  expect(await app.evaluate(() => (window as any).velmorTabs.current())).toBe(second)
})

test('Ctrl+Y redoes in the tree and the table view, as Ctrl+Shift+Z does', async ({ page, problems }) => {
  void problems
  await seed(page, { 'doc.left': '[{"a":1}]', lang: 'ru' })
  await start(page)
  const panel = page.locator('section.panel.active')
  const value = () => page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const c = tabs.panel(tabs.current()).editor.get()
    return (c.json !== undefined ? c.json : JSON.parse(c.text))[0].a
  })
  for (const [mode, index] of [['tree', 1], ['table', 2]] as const) {
    await panel.locator('.jse-group-button').nth(index).click()
    await expect(panel.locator(`.jse-${mode}-mode`)).toBeVisible()
    const before = await value()
    await page.evaluate((next) => {
      const tabs = (window as any).velmorTabs
      tabs.panel(tabs.current()).editor.patch([{ op: 'replace', path: '/0/a', value: next }])
    }, before + 1)
    await panel.locator(`.jse-${mode}-mode .jse-value`).first().click()
    await page.keyboard.press('Control+KeyZ')
    await expect.poll(value, { message: mode + ': undone' }).toBe(before)
    await page.keyboard.press('Control+KeyY')
    await expect.poll(value, { message: mode + ': redone' }).toBe(before + 1)
  }
})

/** Presses Ctrl (and Shift) with the key of `code` as a Russian layout gives it: the key's value
 * is the Cyrillic letter that the key carries there. */
async function pressRussian(page: Page, code: string, key: string, shift = false): Promise<void> {
  const cdp = await page.context().newCDPSession(page)
  const keyCode = code.charCodeAt(3)
  const modifiers = 2 | (shift ? 8 : 0)
  for (const type of ['rawKeyDown', 'keyUp'] as const) {
    await cdp.send('Input.dispatchKeyEvent', { type, key, code, modifiers, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode })
  }
  await cdp.detach()
}

test('with a Russian layout Ctrl+Z undoes a delete in the tree and the table, and Ctrl+Shift+Z redoes it', async ({ page, problems }) => {
  void problems
  const original = '[{"a":1},{"a":2}]'
  await seed(page, { 'doc.left': original, lang: 'ru' })
  await start(page)
  const panel = page.locator('section.panel.active')
  const doc = () => page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const c = tabs.panel(tabs.current()).editor.get()
    return JSON.stringify(c.json !== undefined ? c.json : JSON.parse(c.text))
  })
  for (const [mode, index, cell] of [['tree', 1, `.jse-json-node[data-path="${encodeURIComponent('/0/a')}"] .jse-value`], ['table', 2, '.jse-table-cell .jse-value']] as const) {
    await panel.locator('.jse-group-button').nth(index).click()
    await expect(panel.locator(`.jse-${mode}-mode`)).toBeVisible()
    await expect.poll(doc).toBe(original)
    await panel.locator(`.jse-${mode}-mode ${cell}`).first().click()
    await page.keyboard.press('Delete')
    await expect.poll(doc, { message: mode + ': deleted' }).not.toBe(original)
    const deleted = await doc()
    await pressRussian(page, 'KeyZ', 'я')
    await expect.poll(doc, { message: mode + ': undone' }).toBe(original)
    await pressRussian(page, 'KeyZ', 'Я', true)
    await expect.poll(doc, { message: mode + ': redone' }).toBe(deleted)
    await pressRussian(page, 'KeyZ', 'я')
    await expect.poll(doc, { message: mode + ': undone again' }).toBe(original)
  }
})
