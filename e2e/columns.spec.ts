import { test, expect } from './fixtures'
import { launch, profile, readStore, restart, snapshot, tabs } from './tabs-helpers'
import type { Page } from '@playwright/test'

// Each test starts Chromium pages of its own; on a busy machine that alone takes a while.
test.describe.configure({ timeout: 120_000 })

/** Opens tabs until the focused column holds `n`; answers the ids in order. */
async function tabsInColumn(page: Page, n: number): Promise<string[]> {
  for (let have = (await tabs<string[]>(page, 'order')).length; have < n; have++) await tabs(page, 'newTab')
  return tabs<string[]>(page, 'order')
}

async function box(page: Page, selector: string) {
  const b = await page.locator(selector).boundingBox()
  if (!b) throw new Error('no box for ' + selector)
  return { ...b, right: b.x + b.width, bottom: b.y + b.height, mid: b.x + b.width / 2 }
}

const tabSel = (id: string) => `.tab[data-id="${id}"]`

/** Presses the primary button on a tab's name. */
async function pressTab(page: Page, id: string) {
  const b = await box(page, tabSel(id))
  await page.mouse.move(b.x + 20, b.y + b.height / 2)
  await page.mouse.down()
  return b
}

const order = async (page: Page, col = 0) => (await tabs<Array<{ order: string[] }>>(page, 'columns'))[col].order
/** The drag as the page shows it: the dragged tab and whether the new-column zone is offered. */
const drag = (page: Page) => page.evaluate(() => {
  const tab = document.querySelector<HTMLElement>('.tab.dragging')
  if (!tab) return null
  return { id: tab.dataset.id, zone: !document.querySelector<HTMLElement>('.split-dropzone')!.hidden }
})

/** Dispatches a key press at the window, as a layout would deliver it; answers whether it was taken. */
function pressKey(page: Page, init: { code: string; key: string; ctrlKey?: boolean }) {
  return page.evaluate((i) => {
    const e = new KeyboardEvent('keydown', { ...i, bubbles: true, cancelable: true })
    document.body.dispatchEvent(e)
    return e.defaultPrevented
  }, init)
}

test.describe('dragging tabs with the mouse', () => {
  test('a drag starts at 6 px, not 5 px, and Escape puts the order back', async ({ app }) => {
    const ids = await tabsInColumn(app, 3)
    const start = await pressTab(app, ids[0])
    const x0 = start.x + 20
    const y0 = start.y + start.height / 2
    await app.mouse.move(x0 + 5, y0)
    expect(await drag(app)).toBeNull()
    await app.mouse.move(x0 + 6, y0)
    expect(await drag(app)).toMatchObject({ id: ids[0] })
    await expect(app.locator('.tab-drag-chip')).toBeVisible()

    const last = await box(app, tabSel(ids[2]))
    await app.mouse.move(last.right - 2, y0, { steps: 4 })
    expect(await order(app)).toEqual([ids[1], ids[2], ids[0]])
    await app.keyboard.press('Escape')
    expect(await order(app)).toEqual(ids)
    expect(await drag(app)).toBeNull()
    await expect(app.locator('.tab-drag-chip')).toHaveCount(0)
    await app.mouse.up()
    expect(await order(app)).toEqual(ids)
  })

  test('Escape after a drag puts the dragged tabs back and keeps a tab made meanwhile, also after a reload', async ({ app }) => {
    const ids = await tabsInColumn(app, 3)
    const start = await pressTab(app, ids[0])
    const last = await box(app, tabSel(ids[2]))
    await app.mouse.move(last.right - 2, start.y + start.height / 2, { steps: 5 })
    expect(await order(app)).toEqual([ids[1], ids[2], ids[0]])
    await app.keyboard.press('Control+KeyT')
    const made = await tabs<string>(app, 'current')
    expect(ids).not.toContain(made)
    await tabs(app, 'replaceContent', made, { text: '{"made": "during the drag"}' })
    await app.keyboard.press('Escape')
    await app.mouse.up()
    expect(await order(app)).toEqual([...ids, made])
    await expect(app.locator(tabSel(made))).toBeVisible()

    // The cancel itself stores the order put back: no flush here, which would store it anyway.
    await expect.poll(async () => (await readStore(app)).meta?.cols?.[0]?.order).toEqual([...ids, made])
    await app.reload()
    await app.waitForSelector('body[data-ready="1"]')
    expect(await order(app)).toEqual([...ids, made])
    expect((await snapshot(app)).tabs[made]).toMatchObject({ dirty: true, text: '{"made": "during the drag"}' })
  })

  test('within 24 px below the bar a tab reorders live; further down it returns to its place', async ({ app }) => {
    const ids = await tabsInColumn(app, 3)
    const bar = await box(app, '.col .tabbar')
    const first = await pressTab(app, ids[0])
    const last = await box(app, tabSel(ids[2]))
    await app.mouse.move(last.right - 2, bar.bottom + 20, { steps: 5 })
    expect(await order(app)).toEqual([ids[1], ids[2], ids[0]])
    await app.mouse.move(last.right - 2, bar.bottom + 30, { steps: 2 })
    expect(await order(app)).toEqual(ids)
    await app.mouse.move(first.x + 1, bar.bottom + 20, { steps: 2 })
    await app.mouse.move(last.right - 2, bar.bottom + 10, { steps: 4 })
    await app.mouse.up()
    expect(await order(app)).toEqual([ids[1], ids[2], ids[0]])
  })

  test('a drop on the new-column zone, also just below it, makes a column of half the last one\'s weight', async ({ app }) => {
    const ids = await tabsInColumn(app, 3)
    // Scrolled a little, the room below the workspace (where the zone still takes drops) is on screen.
    await app.evaluate(() => window.scrollTo(0, 60))
    const ws = await box(app, '#workspace')
    await pressTab(app, ids[1])
    await app.mouse.move(ws.right - 100, ws.bottom + 15, { steps: 8 })
    expect(await drag(app)).toMatchObject({ zone: true })
    await expect(app.locator('.split-dropzone')).toHaveClass(/hot/)
    await app.mouse.up()
    const cols = await tabs<Array<{ order: string[]; w: number }>>(app, 'columns')
    expect(cols.map((c) => c.order)).toEqual([[ids[0], ids[2]], [ids[1]]])
    expect(cols.map((c) => c.w)).toEqual([0.5, 0.5])
    await expect(app.locator('.split-dropzone')).toBeHidden()

    // From the second column, whose only tab it is, no zone is offered.
    await app.evaluate(() => window.scrollTo(0, 0))
    await pressTab(app, ids[1])
    const ws2 = await box(app, '#workspace')
    await app.mouse.move(ws2.right - 20, ws2.y + 300, { steps: 5 })
    expect(await drag(app)).toMatchObject({ zone: false })
    await app.mouse.up()
    expect((await tabs<unknown[]>(app, 'columns')).length).toBe(2)
  })

  test('the order reached by dragging is what a restart restores', async ({ baseURL }) => {
    test.setTimeout(180_000)
    const prof = profile()
    let s = await launch(prof.dir, baseURL!)
    try {
      const ids = await tabsInColumn(s.page, 3)
      const bar = await box(s.page, '.col .tabbar')
      await pressTab(s.page, ids[2])
      const first = await box(s.page, tabSel(ids[0]))
      await s.page.mouse.move(first.x + 2, bar.bottom - 5, { steps: 5 })
      await s.page.mouse.up()
      const reached = await order(s.page)
      expect(reached).toEqual([ids[2], ids[0], ids[1]])
      s = await restart(s, prof.dir, baseURL!)
      expect(await order(s.page)).toEqual(reached)
      expect(s.problems).toEqual([])
    } finally {
      await s.ctx.close()
      prof.dispose()
    }
  })
})

test.describe('workspace keys', () => {
  test('Ctrl+T arriving as the Russian "е" on KeyT opens a tab', async ({ app }) => {
    const before = (await tabs<string[]>(app, 'order')).length
    expect(await pressKey(app, { code: 'KeyT', key: 'е', ctrlKey: true })).toBe(true)
    expect((await tabs<string[]>(app, 'order')).length).toBe(before + 1)
  })

  test('nothing happens while the modal dialog is open', async ({ app }) => {
    const ids = await tabsInColumn(app, 2)
    await tabs(app, 'copyToDialog')
    await expect(app.locator('#modal')).toBeVisible()
    await pressKey(app, { code: 'KeyW', key: 'w', ctrlKey: true })
    await pressKey(app, { code: 'KeyT', key: 't', ctrlKey: true })
    expect(await tabs(app, 'order')).toEqual(ids)
  })

  test('Ctrl+digit picks a tab of the focused column only when it has that many', async ({ app }) => {
    const ids = await tabsInColumn(app, 3)
    expect(await pressKey(app, { code: 'Digit5', key: '5', ctrlKey: true })).toBe(false)
    expect(await tabs(app, 'current')).toBe(ids[2])
    expect(await pressKey(app, { code: 'Digit1', key: '1', ctrlKey: true })).toBe(true)
    expect(await tabs(app, 'current')).toBe(ids[0])
    expect(await pressKey(app, { code: 'Digit9', key: '9', ctrlKey: true })).toBe(true)
    expect(await tabs(app, 'current')).toBe(ids[2])
  })
})

test.describe('columns', () => {
  test('a moved tab keeps its editor and undo history', async ({ app }) => {
    await tabsInColumn(app, 2)
    const id = await tabs<string>(app, 'current')
    const editor = app.locator(`section.panel[data-side="${id}"] .cm-content`)
    await editor.click()
    await app.keyboard.insertText('[1, 2]')
    await expect(editor).toHaveText('[1, 2]')
    expect(await tabs(app, 'moveToNeighbour')).toBe(true)
    const cols = await tabs<Array<{ order: string[]; focused: boolean }>>(app, 'columns')
    expect(cols[1]).toMatchObject({ order: [id], focused: true })
    await editor.click()
    await app.keyboard.press('Control+KeyZ')
    await expect(editor).toHaveText('')
  })

  test('resizing stops at 220 px, keeps the pair\'s weight, and the weights survive a restart', async ({ baseURL }) => {
    test.setTimeout(180_000)
    const prof = profile()
    let s = await launch(prof.dir, baseURL!)
    try {
      const ids = await tabsInColumn(s.page, 2)
      await tabs(s.page, 'moveToNewColumn', ids[1])
      const grip = await box(s.page, '.split-strip')
      await s.page.mouse.move(grip.mid, grip.y + 10)
      await s.page.mouse.down()
      await s.page.mouse.move(grip.mid - 900, grip.y + 10, { steps: 6 })
      await s.page.mouse.up()
      const left = await box(s.page, '.col >> nth=0')
      expect(Math.round(left.width)).toBe(220)
      const weights = (await tabs<Array<{ w: number }>>(s.page, 'columns')).map((c) => c.w)
      expect(weights[0] + weights[1]).toBeCloseTo(1, 9)
      expect(weights[0]).toBeGreaterThan(0)

      s = await restart(s, prof.dir, baseURL!)
      expect((await snapshot(s.page)).columns.map((c: { w: number }) => c.w)).toEqual(weights)
      expect(Math.round((await box(s.page, '.col >> nth=0')).width)).toBe(220)

      await s.page.locator('.split-strip').dblclick({ position: { x: 22, y: 12 } })
      expect((await tabs<Array<{ w: number }>>(s.page, 'columns')).map((c) => c.w)).toEqual([1, 1])
    } finally {
      await s.ctx.close()
      prof.dispose()
    }
  })

  test('copying from a lossless document into one on the native parser warns about precision', async ({ app }) => {
    const target = await app.evaluate(() => {
      const api = (window as any).velmorTabs
      // Past the lossless parser's size limit the document is read with the page's own parser.
      const big = api.createTab({ text: '[' + '0,'.repeat(5_300_000) + '0]', mode: 'text' })
      return big.side
    })
    const source = await app.evaluate(() => (window as any).velmorTabs.createTab({ text: '{"id": 12345678901234567890}', mode: 'tree' }).side)
    await expect(app.locator('.toast-warn')).toHaveCount(0)
    // Once as the text the editor holds, once as its lossless JSON.
    for (const asJson of [false, true]) {
      await app.evaluate(() => document.querySelectorAll('.toast').forEach((el) => el.remove()))
      await app.evaluate(([s, t, json]) => {
        const api = (window as any).velmorTabs
        const src = api.panel(s)
        if (json) src.editor.update({ json: src.parser.parse('{"id": 12345678901234567890}') })
        api.copyTo(src, t)
      }, [source, target, asJson] as const)
      await expect(app.locator('.toast-warn')).toContainText('теряющие точность')
    }
  })
})

test('a copy across the split hands the document over: the copy is edited apart from its source, and undo brings the target\'s own back', async ({ app }) => {
  const DOC = '{"a": 1, "list": [1, 2], "big": 18800000000000000123}'
  const [source, target] = await app.evaluate((doc) => {
    const api = (window as any).velmorTabs
    const s = api.createTab({ text: doc, name: 'source.json', mode: 'tree' }).side
    const t = api.createTab({ text: '{"b": 2}', name: 'target.json', mode: 'tree' }).side
    api.moveToNewColumn(t)
    api.activate(s, { focus: false })
    return [s, t]
  }, DOC)
  const node = (tab: string, pointer: string) => app.locator(`[data-side="${tab}"] .jse-json-node[data-path="${encodeURIComponent(pointer)}"]`)
  // The source's tree is drawn: its editor has read the document.
  await expect(node(source, '/a').locator('.jse-value').first()).toHaveText('1')
  await app.locator('.st-copy-lr').click()
  await expect(node(target, '/a').locator('.jse-value').first()).toHaveText('1')
  const state = (tab: string) => app.evaluate((id) => {
    const p = (window as any).velmorTabs.panel(id)
    const c = p.editor.get()
    return { text: c.text ?? p.parser.stringify(c.json), dirty: p.dirty, valid: p.st.valid.className }
  }, tab)
  expect(await state(target)).toEqual({ text: DOC, dirty: true, valid: 'ok' })

  await node(target, '/a').locator('.jse-value').first().dblclick()
  await app.keyboard.press('Control+A')
  await app.keyboard.type('5')
  await app.keyboard.press('Enter')
  await expect(node(target, '/a').locator('.jse-value').first()).toHaveText('5')
  expect(JSON.parse((await state(target)).text.replace(/\d{17,}/, '0'))).toMatchObject({ a: 5, list: [1, 2] })
  expect((await state(target)).text).toContain('18800000000000000123')
  await expect(node(source, '/a').locator('.jse-value').first()).toHaveText('1')
  expect(await state(source)).toMatchObject({ text: DOC })

  await app.keyboard.press('Control+KeyZ')
  await expect(node(target, '/a').locator('.jse-value').first()).toHaveText('1')
  await app.keyboard.press('Control+KeyZ')
  await expect.poll(async () => JSON.parse((await state(target)).text)).toEqual({ b: 2 })
  expect(await state(source)).toMatchObject({ text: DOC })
})

test('a copy into a new tab through the copy dialog leaves the schema out; Shift on the split strip keeps it', async ({ app }) => {
  const schema = { source: 'text', text: '{"type":"object"}' }
  const source = await app.evaluate((spec) => (window as any).velmorTabs.createTab({ text: '{"a":1}', name: 'src.json', schema: spec }).side, schema)
  await app.evaluate(() => (window as any).velmorTabs.copyToDialog())
  const dlg = app.locator('dialog#modal[open]')
  await expect(dlg.locator('#tab-target')).toHaveValue('new')
  await dlg.getByRole('button', { name: 'Копировать' }).click()
  await expect(dlg).toBeHidden()
  const schemaOf = (id: string) => app.evaluate((i) => (window as any).velmorTabs.panel(i).schema ?? null, id)
  const copy = await tabs<string>(app, 'current')
  expect(copy).not.toBe(source)
  expect(await app.evaluate((id) => (window as any).velmorTabs.panel(id).name, copy)).toMatch(/^src.*\.json$/)
  expect(await schemaOf(copy)).toBeNull()
  expect(await schemaOf(source)).toEqual(schema)

  expect(await tabs(app, 'moveToNewColumn', copy)).toBe(true)
  await tabs(app, 'activate', source)
  await app.locator('.st-copy-lr').click({ modifiers: ['Shift'] })
  const across = await tabs<string>(app, 'current')
  expect([across === source, across === copy]).toEqual([false, false])
  expect(await schemaOf(across)).toEqual(schema)
})

test.describe('the tab strip', () => {
  test('double click renames, Escape cancels, F2 and Enter commit, a middle click closes', async ({ app }) => {
    const ids = await tabsInColumn(app, 2)
    const tab = app.locator(tabSel(ids[1]))
    await tab.locator('.tab-name').dblclick()
    await app.locator('.tab-rename').fill('draft.json')
    await app.keyboard.press('Escape')
    await expect(tab.locator('.tab-name')).toHaveText('Без имени 1')

    await tab.focus()
    await app.keyboard.press('F2')
    await app.locator('.tab-rename').fill('  draft.json ')
    await app.keyboard.press('Enter')
    await expect(tab.locator('.tab-name')).toHaveText('draft.json')
    await expect(app).toHaveTitle('draft.json — Velmor')

    await tab.click({ button: 'middle' })
    expect(await tabs(app, 'order')).toEqual([ids[0]])
  })

  test('the context menu ends without a separator, and a dimmed row does nothing', async ({ app }) => {
    const [only] = await tabs<string[]>(app, 'order')
    await app.locator(tabSel(only)).click({ button: 'right' })
    const menu = app.locator('.dropdown')
    await expect(menu.locator('> *').last()).not.toHaveClass(/dd-sep/)
    const closeOthers = menu.getByRole('menuitem', { name: 'Закрыть другие' })
    await expect(closeOthers).toHaveAttribute('aria-disabled', 'true')
    await closeOthers.focus()
    await app.keyboard.press('Enter')
    expect(await tabs(app, 'order')).toEqual([only])
  })

  test('tool bars turn compact in narrow columns and back when there is room', async ({ app }) => {
    const ids = await tabsInColumn(app, 3)
    const header = (id: string) => app.locator(`section.panel[data-side="${id}"] .panel-head`)
    await expect(header(ids[2])).not.toHaveClass(/compact/)
    await tabs(app, 'moveToNewColumn', ids[2])
    await tabs(app, 'moveToNewColumn', ids[1])
    await expect(header(ids[1])).toHaveClass(/compact/)
    await tabs(app, 'closeTab', ids[1], { force: true })
    await tabs(app, 'closeTab', ids[2], { force: true })
    await expect(header(ids[0])).not.toHaveClass(/compact/)
  })
})

test('the split strip keeps the shell\'s grip, spacers and buttons, and an "on" button shows its symbol', async ({ app }) => {
  const ids = await tabsInColumn(app, 2)
  await tabs(app, 'moveToNewColumn', ids[1])
  const strip = app.locator('.split-strip')
  await expect(strip).toHaveCount(1)
  const looks = await strip.evaluate((el) => {
    const css = (sel: string) => getComputedStyle(el.querySelector(sel)!)
    const grip = css('.gutter-grip')
    const sep = css('.gutter-sep')
    const button = el.querySelector<HTMLElement>('.st-compare')!
    button.classList.add('on')
    const on = getComputedStyle(button)
    return {
      grip: [grip.width, grip.height, grip.borderRadius],
      sep: sep.height,
      button: [on.width, on.height, on.borderRadius],
      onColours: [on.backgroundColor, on.color],
    }
  })
  expect(looks).toMatchObject({ grip: ['4px', '36px', '4px'], sep: '6px', button: ['32px', '32px', '8px'] })
  expect(looks.onColours[1]).toBe('rgb(255, 255, 255)')
  expect(looks.onColours[0]).not.toBe(looks.onColours[1])
})
