import { readFile } from 'node:fs/promises'
import type { Page } from '@playwright/test'
import { test, expect, seed, start } from './fixtures'
import { editorState, readStore, tabs } from './tabs-helpers'

// The editor component hands typing in the text view over only after a pause, and a key or value
// edited in the tree or the table only when its field closes. A tool, a hotkey or a save used at
// once must still see what the user typed. The page's clock stands still in these tests, so the
// component's pause never ends on its own.

// Each test seeds and starts a page of its own; on a busy machine that alone takes a while.
test.describe.configure({ timeout: 120_000 })

const panel = (page: Page) => page.locator('section.panel.active')

/** What the action leaves: the document's text, or the downloaded file's text for a save. */
type Outcome = { text: string } | { saved: string }

async function act(page: Page, how: string): Promise<Outcome> {
  if (how === 'Control+KeyS') {
    const downloaded = page.waitForEvent('download')
    await page.keyboard.press(how)
    return { saved: await readFile((await (await downloaded).path())!, 'utf8') }
  }
  if (how.startsWith('btn.')) await panel(page).locator(`[data-i18n-title="${how}"]`).click()
  else await page.keyboard.press(how)
  return { text: (await editorState(page)).text }
}

async function freezeClock(page: Page): Promise<void> {
  await page.clock.install()
  await page.clock.pauseAt(Date.now() + 60_000)
}

test.describe('typing in the text view, then a tool at once', () => {
  test.beforeEach(async ({ page }) => {
    await seed(page, { 'doc.left': '{"a": 1' })
    await start(page)
    await panel(page).getByRole('button', { name: /^(text|Текст)$/ }).click()
    await expect(panel(page).locator('.cm-content')).toHaveText('{"a": 1')
  })

  const typed = '{"a": 1, "typed": "LAST"}'
  const cases: Array<{ how: string; outcome: Outcome }> = [
    { how: 'Shift+Alt+KeyF', outcome: { text: '{\n  "a": 1,\n  "typed": "LAST"\n}' } },
    { how: 'Shift+Alt+KeyM', outcome: { text: '{"a":1,"typed":"LAST"}' } },
    { how: 'btn.compact', outcome: { text: '{"a":1,"typed":"LAST"}' } },
    { how: 'Control+KeyS', outcome: { saved: '{\n  "a": 1,\n  "typed": "LAST"\n}' } },
  ]
  for (const { how, outcome } of cases) {
    test(`${how} keeps the typing, and Ctrl+Z goes back to it as typed`, async ({ page, problems }) => {
      void problems
      await panel(page).locator('.cm-content').click()
      await page.keyboard.press('Control+End')
      await freezeClock(page)
      await page.keyboard.insertText(', "typed": "LAST"}')
      expect(await act(page, how)).toEqual(outcome)
      await page.clock.resume()
      if ('text' in outcome) {
        await panel(page).locator('.cm-content').click()
        await page.keyboard.press('Control+KeyZ')
        await expect.poll(async () => (await editorState(page)).text).toBe(typed)
      } else {
        // The tab is clean only because what was written is the document as the user sees it.
        await expect(page.locator('.tab.active')).not.toHaveClass(/dirty/)
        expect(await editorState(page)).toMatchObject({ text: typed, dirty: false })
      }
    })
  }
})

test.describe('a key being edited in the tree or the table, then a hotkey or a save', () => {
  const cases: Array<{ mode: string; how: string; outcome: Outcome }> = [
    { mode: 'tree', how: 'Shift+Alt+KeyM', outcome: { text: '{"aTYPED":1,"b":[1,2]}' } },
    { mode: 'tree', how: 'Shift+Alt+KeyS', outcome: { text: '{"aTYPED": 1, "b": [1, 2]}' } },
    { mode: 'tree', how: 'Control+KeyS', outcome: { saved: '{\n  "aTYPED": 1,\n  "b": [\n    1,\n    2\n  ]\n}' } },
    { mode: 'table', how: 'Shift+Alt+KeyF', outcome: { text: '[\n  {\n    "a": "1TYPED"\n  }\n]' } },
  ]
  for (const { mode, how, outcome } of cases) {
    test(`${how} in the ${mode} view applies the edit first`, async ({ page, problems }) => {
      void problems
      await seed(page, { 'doc.left': mode === 'tree' ? '{"a":1,"b":[1,2]}' : '[{"a":"1"}]' })
      await start(page)
      if (mode === 'table') {
        await panel(page).getByRole('button', { name: /^(table|Таблица)$/ }).click()
        await panel(page).locator('.jse-table-cell .jse-value').first().dblclick()
      } else {
        await panel(page).locator('.jse-key', { hasText: /^a$/ }).dblclick()
      }
      const field = panel(page).locator('.jse-editable-div')
      await expect(field).toBeFocused()
      await freezeClock(page)
      await page.keyboard.press('End')
      await page.keyboard.insertText('TYPED')
      expect(await act(page, how)).toEqual(outcome)
      await page.clock.resume()
      if ('saved' in outcome) {
        await expect(page.locator('.tab.active')).not.toHaveClass(/dirty/)
        expect(Object.keys(JSON.parse((await editorState(page)).text))).toEqual(['aTYPED', 'b'])
      }
    })
  }
})

/** Starts on a tree of `{"a":1,"b":[1,2]}` and leaves its key "a" being edited as "aTYPED". */
async function editKeyInTree(page: Page): Promise<void> {
  await seed(page, { 'doc.left': '{"a":1,"b":[1,2]}' })
  await start(page)
  await panel(page).locator('.jse-key', { hasText: /^a$/ }).dblclick()
  await expect(panel(page).locator('.jse-editable-div')).toBeFocused()
  await page.keyboard.press('End')
  await page.keyboard.insertText('TYPED')
}

test.describe('typing, then closing the tab at once', () => {
  const cases: Array<{ mode: string; how: string; keys: string[] }> = [
    { mode: 'text', how: 'Control+KeyW', keys: ['a', 'b', 'typed'] },
    { mode: 'text', how: 'the close button', keys: ['a', 'b', 'typed'] },
    { mode: 'tree', how: 'Control+KeyW', keys: ['aTYPED', 'b'] },
    { mode: 'tree', how: 'the close button', keys: ['aTYPED', 'b'] },
  ]
  for (const { mode, how, keys } of cases) {
    test(`${how} in the ${mode} view asks about the change`, async ({ page, problems }) => {
      void problems
      if (mode === 'tree') {
        await freezeClock(page)
        await editKeyInTree(page)
      } else {
        await seed(page, { 'doc.left': '{"a":1,"b":[1,2]}' })
        await start(page)
        await panel(page).getByRole('button', { name: /^(text|Текст)$/ }).click()
        await panel(page).locator('.cm-content').click()
        await page.keyboard.press('Control+End')
        await page.keyboard.press('ArrowLeft')
        await freezeClock(page)
        await page.keyboard.insertText(', "typed": "LAST"')
      }
      const tab = await tabs<string>(page, 'current')
      if (how === 'Control+KeyW') await page.keyboard.press(how)
      else await page.locator(`.tab[data-id="${tab}"] .tab-close`).click()
      await expect(page.locator('dialog#modal[open] h2')).toHaveText('Сохранить изменения?')
      expect(await tabs(page, 'order')).toContain(tab)
      const state = await editorState(page)
      expect([Object.keys(JSON.parse(state.text)), state.dirty]).toEqual([keys, true])
    })
  }
})

/** What a page left for another tab or window reports, and the event it gets: hidden, without the
 * focus (its focused field hears a blur first). A headless browser never hides its pages. */
async function hidePage(page: Page): Promise<void> {
  await page.evaluate(() => {
    document.hasFocus = () => false
    document.activeElement?.dispatchEvent(new FocusEvent('blur'))
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' })
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true })
    document.dispatchEvent(new Event('visibilitychange'))
  })
}

/** The store's tab records as [document, dirty] pairs. */
const storedTexts = (page: Page) => async () => Object.values(await readStore(page))
  .filter((r) => r?.text !== undefined).map((r) => [JSON.parse(r.text), r.dirty])

test.describe('a key being edited in the tree, then the page goes away', () => {
  test('a reload stores the edit, and brings it back changed', async ({ page, problems }) => {
    void problems
    await editKeyInTree(page)
    // The page's own unload flush, without the unload: whether the browser lets a write issued
    // at unload finish before the page goes is the browser's affair, and would make this a race.
    await page.evaluate(() => window.dispatchEvent(new Event('beforeunload')))
    await expect.poll(storedTexts(page)).toEqual([[{ aTYPED: 1, b: [1, 2] }, true]])
    await page.reload()
    await page.waitForSelector('body[data-ready="1"]')
    const state = await editorState(page)
    expect([JSON.parse(state.text), state.dirty]).toEqual([{ aTYPED: 1, b: [1, 2] }, true])
  })

  test('a hidden page stores the edit', async ({ page, problems }) => {
    void problems
    await editKeyInTree(page)
    await hidePage(page)
    await expect.poll(storedTexts(page)).toEqual([[{ aTYPED: 1, b: [1, 2] }, true]])
  })
})

test.describe('an edit the editor has not taken yet, then a comparison or a copy at once', () => {
  /** Two columns of `{"a": 1}` in the given view; answers the two tab ids. */
  async function pair(page: Page, mode: string): Promise<[string, string]> {
    await start(page)
    const a = await tabs<string>(page, 'createTab', { text: '{"a": 1}', name: 'left.json', mode })
    const b = await tabs<string>(page, 'createTab', { text: '{"a": 1}', name: 'right.json', mode })
    await tabs(page, 'moveToNewColumn', b)
    return [a, b]
  }

  test('the comparison takes a key still being edited in the tree', async ({ page, problems }) => {
    void problems
    const [a] = await pair(page, 'tree')
    await page.locator(`[data-side="${a}"] .jse-key`, { hasText: /^a$/ }).dblclick()
    await expect(page.locator(`[data-side="${a}"] .jse-editable-div`)).toBeFocused()
    await page.keyboard.press('End')
    await page.keyboard.insertText('TYPED')
    // A click that neither presses nor moves the focus (as assistive technology may give one):
    // nothing but the comparison itself closes the field.
    await page.locator('.st-compare').first().dispatchEvent('click')
    await expect(page.locator('#cmp-count')).toHaveText(/^Различий: 2/)
  })

  test('the copy into the other column takes the typing of the text view', async ({ page, problems }) => {
    void problems
    const [a, b] = await pair(page, 'text')
    await page.locator(`[data-side="${a}"] .cm-content`).click()
    await page.keyboard.press('Control+A')
    await freezeClock(page)
    await page.keyboard.insertText('{"a": 2}')
    await page.locator('.st-copy-lr').click()
    const copied = () => page.evaluate((id) => {
      const c = (window as any).velmorTabs.panel(id).editor.get()
      return c.text ?? JSON.stringify(c.json)
    }, b)
    expect(await copied()).toBe('{"a": 2}')
  })
})
