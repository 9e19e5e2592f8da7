import type { Page } from '@playwright/test'
import { test, expect, start } from './fixtures'

// The page builds and shows a document of a few megabytes: on a busy machine that takes a while.
test.setTimeout(120_000)

const panel = (page: Page) => page.locator('section.panel.active')

/** The gutters' drawn cells: not the hidden spacer that each gutter sizes itself by. */
const CELLS = (gutter: string) => `.cm-${gutter} .cm-gutterElement:not([style*="visibility: hidden"])`

/** Whether the fold gutter shows a marker beside line `n` (null while line n is not drawn). */
function markerAt(page: Page, n: number): Promise<boolean | null> {
  return page.evaluate(({ line, numbers, folds }) => {
    const root = document.querySelector('section.panel.active .cm-editor')
    const number = [...(root?.querySelectorAll(numbers) ?? [])].find((e) => e.textContent === String(line))
    if (!number) return null
    const top = number.getBoundingClientRect().top
    const cells = [...root!.querySelectorAll(folds)]
    return cells.some((e) => Math.abs(e.getBoundingClientRect().top - top) < 1 && e.querySelector('span') !== null)
  }, { line: n, numbers: CELLS('lineNumbers'), folds: CELLS('foldGutter') })
}

/** The numbers of the lines in sight that have a fold marker (the editor draws some lines above
 * and below the scrolled area too). */
function markedLines(page: Page): Promise<number[]> {
  return page.evaluate(({ numbers, folds }) => {
    const root = document.querySelector('section.panel.active .cm-editor')!
    const sight = root.querySelector('.cm-scroller')!.getBoundingClientRect()
    const marks = [...root.querySelectorAll(folds)]
      .filter((e) => e.querySelector('span'))
      .map((e) => e.getBoundingClientRect().top)
      .filter((top) => top >= sight.top && top < sight.bottom - 20)
    return [...root.querySelectorAll(numbers)]
      .filter((e) => marks.some((top) => Math.abs(e.getBoundingClientRect().top - top) < 1))
      .map((e) => Number(e.textContent))
  }, { numbers: CELLS('lineNumbers'), folds: CELLS('foldGutter') })
}

test('the text view of a large document draws without parsing all of it; folding works as far as it is parsed, and the fold keys fold any block', async ({ page, problems }) => {
  void problems
  await start(page)
  // 20,000 records of 7 lines: about 2 MB, far more than the editor parses ahead of what it shows.
  await page.evaluate(() => {
    const records = Array.from({ length: 20_000 }, (_, i) => ({ id: i, name: `item ${i}`, tags: ['a', 'b'] }))
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.set({ text: JSON.stringify(records, null, 2) })
  })
  await panel(page).locator('.jse-group-button').nth(0).click()
  await expect(panel(page).locator('.jse-text-mode .cm-content')).toBeVisible()

  // The first record's block is parsed with what is shown and gets its marker; the root array's
  // block ends two megabytes below, so it gets none until it is parsed that far.
  await expect.poll(() => markerAt(page, 2), { timeout: 30_000 }).toBe(true)
  expect(await markerAt(page, 1)).toBe(false)

  // Further down, the markers come once the parse reaches the lines shown, and fold there. (The
  // editor parses in the background within a budget of its own; a loaded machine takes longer.)
  await panel(page).locator('.cm-scroller').evaluate((el) => { el.scrollTop = el.scrollHeight / 20 })
  await expect.poll(async () => (await markedLines(page)).some((n) => n > 5000), { timeout: 60_000 }).toBe(true)
  const line = (await markedLines(page)).find((n) => n > 5000)!
  await expect(panel(page).locator('.cm-foldPlaceholder')).toHaveCount(0)
  const at = await page.evaluate(({ line, numbers, folds }) => {
    const root = document.querySelector('section.panel.active .cm-editor')!
    const number = [...root.querySelectorAll(numbers)].find((e) => e.textContent === String(line))!
    const top = number.getBoundingClientRect().top
    const cell = [...root.querySelectorAll(folds)].find((e) => Math.abs(e.getBoundingClientRect().top - top) < 1)!
    const box = cell.querySelector('span')!.getBoundingClientRect()
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 }
  }, { line, numbers: CELLS('lineNumbers'), folds: CELLS('foldGutter') })
  await page.mouse.click(at.x, at.y)
  await expect(panel(page).locator('.cm-foldPlaceholder')).toHaveCount(1)

  // The fold key on the first line folds the whole array, which it parses for that.
  await panel(page).locator('.cm-content').focus()
  await page.keyboard.press('Control+Home')
  await page.keyboard.press('Control+Shift+BracketLeft')
  await expect(panel(page).locator('.cm-content .cm-line')).toHaveCount(1)
  await expect(panel(page).locator('.cm-content .cm-line').first()).toContainText('[')
  await expect(panel(page).locator('.cm-foldPlaceholder')).toHaveCount(1)
  expect(await markerAt(page, 1)).toBe(true)
})

test('fold all folds every top-level block of a large document at once', async ({ page, problems }) => {
  void problems
  await start(page)
  await page.evaluate(() => {
    const doc = { head: { a: 1 }, items: Array.from({ length: 20_000 }, (_, i) => ({ id: i, tags: ['a', 'b'] })), tail: { b: 2 } }
    const tabs = (window as any).velmorTabs
    tabs.panel(tabs.current()).editor.set({ text: JSON.stringify(doc, null, 2) })
  })
  await panel(page).locator('.jse-group-button').nth(0).click()
  await expect.poll(() => markerAt(page, 2), { timeout: 30_000 }).toBe(true)
  await panel(page).locator('.cm-content').focus()
  await page.keyboard.press('Control+Alt+BracketLeft')
  // The root is one block: everything folds into it, down to its last line.
  await expect(panel(page).locator('.cm-content .cm-line')).toHaveCount(1)
  await expect(panel(page).locator('.cm-foldPlaceholder')).toHaveCount(1)
})
