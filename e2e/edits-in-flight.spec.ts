import { readFile } from 'node:fs/promises'
import type { Page } from '@playwright/test'
import { test, expect, seed, start } from './fixtures'
import { editorState } from './tabs-helpers'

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
