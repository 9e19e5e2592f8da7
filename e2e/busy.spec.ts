import type { Page } from '@playwright/test'
import { test, expect, start } from './fixtures'

// The page opens and redraws a document of five million characters several times: on a busy
// machine that takes a while.
test.setTimeout(180_000)

const panel = (page: Page) => page.locator('section.panel.active')

const tool = (page: Page, key: string) => panel(page).locator(`[data-i18n-title="${key}"]`)

/** Opens a document of just over 5,000,000 characters (the size from which the panel shows it is
 * busy), kept as `window.__large`, and starts noting each change of the panel's busy state, with
 * the view it was in then. A compact one is an array of records on one line. */
async function openLarge(page: Page, compact = false): Promise<void> {
  await page.evaluate((oneLine) => {
    const item = (i: number) => oneLine ? `{"id":${i},"s":"${'x'.repeat(80)}"}` : `  "${'x'.repeat(94)}"`
    const text = oneLine ? '[' + Array.from({ length: 52_000 }, (_, i) => item(i)).join(',') + ']'
      : '[\n' + Array.from({ length: 50_100 }, (_, i) => item(i)).join(',\n') + '\n]'
    ;(window as any).__large = text
    ;(window as any).velmorTabs.openDoc({ text, name: 'large.json' })
  }, compact)
  await expect(panel(page).locator('.jse-tree-mode')).toBeVisible()
  await page.evaluate(() => {
    const el = document.querySelector<HTMLElement>('section.panel.active')!
    const notes: Array<[boolean, string | null, string | null]> = []
    ;(window as any).__busyNotes = notes
    const view = () => el.querySelector('.jse-text-mode, .jse-tree-mode, .jse-table-mode')?.className.match(/jse-(\w+)-mode/)?.[1] ?? null
    let was = false
    new MutationObserver(() => {
      const busy = el.classList.contains('busy')
      if (busy !== was) notes.push([busy, el.getAttribute('aria-busy'), view()])
      was = busy
    }).observe(el, { attributes: true, attributeFilter: ['class', 'aria-busy'] })
  })
}

/** The busy states noted since the last call: [busy, aria-busy, the view shown then]. */
function takeNotes(page: Page): Promise<Array<[boolean, string | null, string | null]>> {
  return page.evaluate(() => (window as any).__busyNotes.splice(0))
}

test('the view switches of a large document show the panel busy before the view is drawn, until it is', async ({ page, problems }) => {
  void problems
  await start(page)
  await openLarge(page)
  const steps = [{ to: 'text', button: 0, from: 'tree' }, { to: 'table', button: 2, from: 'text' }, { to: 'tree', button: 1, from: 'table' }]
  for (const { to, button, from } of steps) {
    await panel(page).locator('.jse-group-button').nth(button).click()
    await expect(panel(page).locator(`.jse-${to}-mode`)).toBeVisible()
    await expect(panel(page)).not.toHaveClass(/\bbusy\b/)
    expect(await takeNotes(page), `${from} -> ${to}`).toEqual([[true, 'true', from], [false, null, to]])
  }
})

test('Ctrl+S of a large document shows the panel busy until the save is done', async ({ page, problems }) => {
  void problems
  await start(page)
  await openLarge(page)
  await panel(page).locator('.jse-tree-mode').click()
  const download = page.waitForEvent('download')
  await page.keyboard.press('Control+KeyS')
  expect((await download).suggestedFilename()).toBe('large.json')
  await expect(panel(page)).not.toHaveClass(/\bbusy\b/)
  expect(await takeNotes(page)).toEqual([[true, 'true', 'tree'], [false, null, 'tree']])
  await expect(page.locator('.tab.active')).not.toHaveClass(/dirty/)
})

/** Whether the shown document's text is the large one laid out by `how` ("format": indented by
 * two, "same": as it was opened). */
function textIs(page: Page, how: 'format' | 'same'): Promise<boolean> {
  return page.evaluate((layout) => {
    const tabs = (window as any).velmorTabs
    const large: string = (window as any).__large
    const text = tabs.panel(tabs.current()).editor.get().text
    return text === (layout === 'format' ? JSON.stringify(JSON.parse(large), null, 2) : large)
  }, how)
}

test('format of a large document shows the panel busy until the formatted text is in the text view, one undo step from the document', async ({ page, problems }) => {
  void problems
  await start(page)
  await openLarge(page, true)
  await tool(page, 'btn.format').click()
  await expect(panel(page).locator('.jse-text-mode')).toBeVisible()
  await expect(panel(page)).not.toHaveClass(/\bbusy\b/)
  expect(await takeNotes(page)).toEqual([[true, 'true', 'tree'], [false, null, 'text']])
  expect(await textIs(page, 'format')).toBe(true)
  await expect(page.locator('.tab.active')).toHaveClass(/dirty/)
  await panel(page).locator('.cm-content').click()
  await page.keyboard.press('Control+KeyZ')
  await expect.poll(() => textIs(page, 'same')).toBe(true)
})

test('a copy of a large document to the neighbour column shows the target busy until the copy is in it', async ({ page, problems }) => {
  void problems
  await start(page)
  await openLarge(page)
  const target = await page.evaluate(() => {
    const api = (window as any).velmorTabs
    const large = api.current()
    const small = api.createTab({ text: '{"small": true}', name: 'small.json', mode: 'tree' }).side
    api.moveToNewColumn(small)
    api.activate(large, { focus: false })
    const el = api.panel(small).el as HTMLElement
    const notes: boolean[] = []
    ;(window as any).__targetNotes = notes
    new MutationObserver(() => {
      if (el.classList.contains('busy') !== (notes.at(-1) ?? false)) notes.push(el.classList.contains('busy'))
    }).observe(el, { attributes: true, attributeFilter: ['class'] })
    return small
  })
  const targetPanel = page.locator(`.panel[data-side="${target}"]`)
  await expect(targetPanel.locator('.jse-tree-mode')).toBeVisible()
  await page.locator('.split-strip .st-copy-lr').click()
  await expect.poll(() => page.evaluate((id) => {
    const p = (window as any).velmorTabs.panel(id)
    return p.lastText === (window as any).__large
  }, target)).toBe(true)
  await expect(targetPanel).not.toHaveClass(/\bbusy\b/)
  expect(await page.evaluate(() => (window as any).__targetNotes)).toEqual([true, false])
})
