import type { Page } from '@playwright/test'
import { test, expect, start } from './fixtures'

// The page opens and redraws a document of five million characters several times: on a busy
// machine that takes a while.
test.setTimeout(180_000)

const panel = (page: Page) => page.locator('section.panel.active')

/** Opens a document of just over 5,000,000 characters (the size from which the panel shows it is
 * busy) and starts noting each change of the panel's busy state, with the view it was in then. */
async function openLarge(page: Page): Promise<void> {
  await page.evaluate(() => {
    const item = `  "${'x'.repeat(94)}"`
    const text = '[\n' + Array.from({ length: 50_100 }, () => item).join(',\n') + '\n]'
    ;(window as any).velmorTabs.openDoc({ text, name: 'large.json' })
  })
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
