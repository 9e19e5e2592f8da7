/** Transforming a document that the text view shows: the panel shows it in the tree, and the
 * transform dialog is open the moment the command has run, so that nothing the user does next
 * (a key or a click queued behind a slow switch) comes between. */
import type { Page } from '@playwright/test'
import { test, expect } from './fixtures'
import { tabs } from './tabs-helpers'
import { dictionary } from '../web/i18n/dictionary'

const DOC = '{"list": [3, 1, 2]}'

// Every test starts the whole editor and draws three views and a dialog: on a loaded machine that
// takes a while.
test.describe.configure({ timeout: 120_000 })

interface Case {
  how: string
  /** Makes the tabs; answers the source's and the target's ids (the target: null for a new tab). */
  arrange(page: Page): Promise<[string, string | null]>
  /** The button or the menu row that runs the command. */
  ask: 'row' | 'strip'
}

const CASES: Case[] = [
  {
    how: 'into a new tab, from the "more" menu',
    arrange: async (page) => {
      const source = await tabs<string>(page, 'createTab', { text: DOC, name: 'source.json', mode: 'text' })
      await page.locator('.panel.tab-shown [data-i18n-title="btn.more"]').click()
      await expect(page.locator('.dropdown .dd-item').first()).toBeVisible()
      return [source, null]
    },
    ask: 'row',
  },
  {
    how: 'into the tab beside it, from the strip between the columns',
    arrange: async (page) => {
      const source = await tabs<string>(page, 'createTab', { text: DOC, name: 'source.json', mode: 'text' })
      const target = await tabs<string>(page, 'createTab', { text: '[]', name: 'target.json' })
      await tabs(page, 'moveToNewColumn', target)
      await expect(page.locator('.split-strip .st-tr-lr')).toBeVisible()
      return [source, target]
    },
    ask: 'strip',
  },
]

for (const { how, arrange, ask } of CASES) {
  test(`transform ${how} opens its dialog over the tree at once`, async ({ app: page }) => {
    const [source, target] = await arrange(page)
    const before = await tabs<string[]>(page, 'order')
    // The command and the look at the panel run in one task of the page: nothing can come between.
    const atOnce = await page.evaluate(([id, button, rowLabel]) => {
      const row = [...document.querySelectorAll<HTMLElement>('.dropdown .dd-item')]
        .find((el) => (el.querySelector('.dd-label') ?? el.firstChild)?.textContent?.trim() === rowLabel)
      ;(button === 'row' ? row : document.querySelector<HTMLElement>('.split-strip .st-tr-lr'))!.click()
      const p = (window as any).velmorTabs.panel(id)
      return { mode: p.mode, dialog: p.el.querySelector('.jse-transform-modal') !== null }
    }, [source, ask, dictionary.ru['tabs.transformNew']] as const)
    expect(atOnce).toEqual({ mode: 'tree', dialog: true })

    await page.locator('.jse-transform-modal button.jse-primary').click()
    await expect(page.locator('.jse-transform-modal')).toHaveCount(0)
    const landed = target ?? (await tabs<string[]>(page, 'order')).find((id) => !before.includes(id))
    expect(landed, 'a new tab').toBeDefined()
    await expect.poll(() => page.evaluate((id) => {
      const p = (window as any).velmorTabs.panel(id)
      const c = p?.editor?.get()
      return c ? (c.json ?? JSON.parse(c.text)) : null
    }, landed!)).toEqual(JSON.parse(DOC))
  })
}
