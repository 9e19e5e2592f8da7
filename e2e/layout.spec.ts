import { test, expect } from './fixtures'

// Every test starts the whole editor, which takes a while on a loaded machine.
test.describe.configure({ timeout: 60_000 })

test('767 px is the narrow layout and 768 px the wide one', async ({ app }) => {
  const menu = app.locator('#mainmenu')
  const hamburger = app.locator('#hamburger')
  await app.setViewportSize({ width: 767, height: 700 })
  await expect(menu).toBeHidden()
  await expect(hamburger).toBeVisible()
  // The hamburger is the header's last item, after the right-hand group.
  const [right, ham] = await Promise.all([
    app.locator('.topbar-right').boundingBox(), hamburger.boundingBox(),
  ])
  expect(ham!.x).toBeGreaterThan(right!.x + right!.width - 1)
  await app.setViewportSize({ width: 768, height: 700 })
  await expect(menu).toBeVisible()
  await expect(hamburger).toBeHidden()
})

test('the narrow layout keeps the landing headings and the hotkeys\' one-line key cells', async ({ app }) => {
  await app.setViewportSize({ width: 767, height: 700 })
  await app.keyboard.press('Control+Slash')
  const keyCell = app.locator('#modal .hotkeys td:first-child').first()
  await expect(keyCell).toBeVisible()
  const look = await app.evaluate(() => {
    const cell = document.querySelector<HTMLElement>('#modal .hotkeys td:first-child')!
    const heading = document.querySelector<HTMLElement>('.intro h1')!
    const intro = getComputedStyle(document.querySelector('.intro')!)
    return {
      cell: [getComputedStyle(cell).whiteSpace, cell.offsetWidth <= (cell.closest('table')!.offsetWidth / 2)],
      heading: getComputedStyle(heading).fontSize,
      intro: intro.padding,
    }
  })
  expect(look).toEqual({ cell: ['nowrap', true], heading: '24px', intro: '32px 20px 8px' })
})

test('a wide dialog in a 700 px window is 676 px wide, a plain one 520 px', async ({ app }) => {
  await app.setViewportSize({ width: 700, height: 700 })
  await app.keyboard.press('Control+Slash')
  const dialog = app.locator('#modal')
  await expect(dialog).toHaveClass(/wide/)
  expect((await dialog.boundingBox())!.width).toBe(676)
  await app.keyboard.press('Escape')
  // 700 px is the narrow layout; the settings row of the mobile menu opens a plain dialog.
  await app.locator('#hamburger').click()
  await app.locator('#mm-settings').click()
  await expect(dialog).not.toHaveClass(/wide/)
  expect((await dialog.boundingBox())!.width).toBe(520)
})

test('the hidden attribute beats every display rule', async ({ app }) => {
  const shown = await app.evaluate(() => {
    const targets = ['#compare-bar', '#mainmenu .menu-btn', '.topbar-right', '.brand']
    return targets.map((sel) => {
      const el = document.querySelector<HTMLElement>(sel)!
      el.hidden = true
      const display = getComputedStyle(el).display
      el.hidden = false
      return [sel, display, getComputedStyle(el).display]
    })
  })
  for (const [sel, hiddenDisplay, display] of shown) {
    expect(hiddenDisplay, sel).toBe('none')
    expect(display, sel).not.toBe('none')
  }
})

test('switching the theme changes the tokens and everything drawn with them', async ({ app }) => {
  const read = () => app.evaluate(() => {
    const root = getComputedStyle(document.documentElement)
    const mark = document.createElement('div')
    mark.className = 'velmor-diff-added'
    document.body.append(mark)
    const markBg = getComputedStyle(mark).backgroundColor
    mark.remove()
    return {
      theme: document.documentElement.dataset.theme,
      bg: root.getPropertyValue('--bg').trim(),
      accent: root.getPropertyValue('--accent').trim(),
      scheme: root.colorScheme,
      page: getComputedStyle(document.body).backgroundColor,
      header: getComputedStyle(document.querySelector('.topbar')!).backgroundColor,
      markBg,
    }
  })
  const light = await read()
  expect(light).toMatchObject({ theme: 'light', bg: '#f4f6f8', accent: '#0f766e', scheme: 'light', page: 'rgb(244, 246, 248)', header: 'rgb(255, 255, 255)' })
  await app.locator('#theme-toggle').click()
  const dark = await read()
  expect(dark).toMatchObject({ theme: 'dark', bg: '#0b1016', accent: '#2dd4bf', scheme: 'dark', page: 'rgb(11, 16, 22)', header: 'rgb(18, 26, 35)' })
  expect(dark.markBg).not.toBe(light.markBg)
})

test.describe('reduced motion', () => {
  test.use({ viewport: { width: 400, height: 800 }, reducedMotion: 'reduce' })

  test('the mobile menu leaves the page at once when it closes', async ({ app }) => {
    await app.locator('#hamburger').click()
    await expect(app.locator('#mobile-menu.show')).toBeVisible()
    const left = await app.evaluate(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))
      return document.querySelectorAll('.mm-sheet, .mm-backdrop').length
    })
    expect(left).toBe(0)
  })
})

test('at the smallest window each column keeps its current tab in view, and from 900 px down every status field stays in sight', async ({ app }) => {
  await app.setViewportSize({ width: 1280, height: 700 })
  await app.evaluate(() => {
    const tabs = (window as any).velmorTabs
    for (let i = 0; i < 8; i++) tabs.openDoc({ text: `{"n": ${i}}`, name: `document-number-${i}.json` })
    tabs.moveToNewColumn(tabs.current())
    for (let i = 0; i < 8; i++) tabs.openDoc({ text: `{"m": ${i}}`, name: `second-column-${i}.json` })
  })
  await expect(app.locator('.col')).toHaveCount(2)
  // Per column: is the current tab inside its strip, and which status fields lie outside the bar.
  const look = () => app.evaluate(() => [...document.querySelectorAll('.col')].map((col) => {
    const across = (a: DOMRect, b: DOMRect) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5
    const inside = (a: DOMRect, b: DOMRect) => across(a, b) && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5
    const strip = col.querySelector('.tabs-scroll')!.getBoundingClientRect()
    const status = col.querySelector('.panel.tab-shown .panel-status')!
    const fields = [...status.children].filter((s) => s.textContent)
    return {
      // The current tab reaches a pixel below the strip, over the line under it.
      currentInView: across(col.querySelector('.tab.active')!.getBoundingClientRect(), strip),
      fields: fields.length,
      outOfSight: fields.filter((s) => !inside(s.getBoundingClientRect(), status.getBoundingClientRect())).map((s) => s.textContent),
    }
  }))
  for (const width of [900, 640]) {
    await app.setViewportSize({ width, height: 700 })
    await expect.poll(look, { message: `${width} px` }).toEqual([
      { currentInView: true, fields: 4, outOfSight: [] },
      { currentInView: true, fields: 4, outOfSight: [] },
    ])
  }
})
