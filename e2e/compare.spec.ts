import { test, expect } from './fixtures'
import { tabs } from './tabs-helpers'
import type { Page } from '@playwright/test'

// Every test starts the whole editor, which takes a while on a loaded machine.
test.describe.configure({ timeout: 60_000 })

/** Opens the two documents in two columns (left, right); answers their tab ids. */
async function twoColumns(page: Page, left: string, right: string, mode = 'text'): Promise<[string, string]> {
  const a = await tabs<string>(page, 'createTab', { text: left, name: 'Left doc', mode })
  const b = await tabs<string>(page, 'createTab', { text: right, name: 'Right doc', mode })
  await tabs(page, 'moveToNewColumn', b)
  return [a, b]
}

/** The tree node of a JSON Pointer path in the tab's panel. */
const node = (page: Page, tab: string, pointer: string) =>
  page.locator(`[data-side="${tab}"] .jse-json-node[data-path="${encodeURIComponent(pointer)}"]`).first()

const count = (page: Page) => page.locator('#cmp-count')

/** The pause after an edit before the compare bar counts again. */
const REFRESH_PAUSE_MS = 400

/** Starts compare mode and waits until both trees are open (the bar is busy while they open). */
async function startFromStrip(page: Page): Promise<void> {
  await page.locator('.st-compare').first().click()
  await expect(page.locator('#compare-bar')).toBeVisible()
  await expect(page.locator('#compare-bar')).not.toHaveAttribute('aria-busy')
}

/** Edits a value in the tree as the user does: double-click, type, Enter. */
async function editValue(page: Page, tab: string, pointer: string, text: string): Promise<void> {
  await node(page, tab, pointer).locator('.jse-value').first().dblclick()
  await page.keyboard.press('Control+A')
  await page.keyboard.type(text)
  await page.keyboard.press('Enter')
}

/** Types a whole new document into the panel's text view. */
async function typeDocument(page: Page, tab: string, text: string): Promise<void> {
  const panel = page.locator(`[data-side="${tab}"]`)
  await panel.getByRole('button', { name: /^(text|Текст)$/ }).click()
  await panel.locator('.cm-content').click()
  await page.keyboard.press('Control+A')
  await page.keyboard.type(text)
}

test('with one column, compare columns warns and compare stays off', async ({ app }) => {
  await app.locator('#mainmenu .menu-btn[data-i18n="menu.tools"]').click()
  await app.getByRole('menuitem', { name: 'Сравнить колонки' }).click()
  await expect(app.locator('.toast-warn')).toContainText('Для сравнения нужна вторая колонка')
  await expect(app.locator('#compare-bar')).toBeHidden()
  await expect(app.locator('body')).not.toHaveClass(/comparing/)
})

test('equal documents by value: no marks, and stepping does nothing', async ({ app }) => {
  const [a, b] = await twoColumns(app, '{"a": 1, "b": [1, 2], "c": {"d": null}}', '{"c": {"d": null}, "b": [1.0, 2e0], "a": 1}')
  await startFromStrip(app)
  await expect(count(app)).toHaveText('Документы совпадают')
  await expect(count(app)).toHaveClass('ok')
  await expect(app.locator('#cmp-cols')).toHaveText('колонки 1 и 2')
  // Both documents are switched to the tree view and expanded.
  await expect(node(app, a, '/c/d')).toBeVisible()
  await expect(node(app, b, '/c/d')).toBeVisible()
  await app.locator('#cmp-next').click()
  await app.keyboard.press('F8')
  await expect(count(app)).toHaveText('Документы совпадают')
  await expect(app.locator('.velmor-diff, .velmor-diff-current')).toHaveCount(0)
})

test('the count is drawn at once, and the trees open a piece at a time until every node is open', async ({ app }) => {
  test.slow()
  // Far more nodes than the component draws within one frame, in a document too large for the
  // component to open whole by itself when it loads it.
  const record = (i: number) => ({ id: i, name: 'name ' + i, tags: ['alpha', 'beta'], address: { city: 'city', zip: String(10000 + i) },
    history: [{ at: 1700000000 + i, what: 'created' }, { at: 1700000500 + i, what: 'checked' }], note: 'record number ' + i })
  const left = Array.from({ length: 80 }, (_, i) => record(i))
  const right = left.map((r, i) => (i === 30 ? { ...r, note: 'changed' } : r))
  const [a, b] = await twoColumns(app, JSON.stringify(left, null, 2), JSON.stringify(right, null, 2), 'tree')
  const nodes = (tab: string) => app.locator(`[data-side="${tab}"] .jse-json-node`)
  // Every value is a node: each record's 17, and the root.
  const all = 1 + 80 * 17
  await expect(nodes(b).nth(1)).toBeAttached()
  expect(await nodes(a).count()).toBeLessThan(100)
  const firstFrame = await app.evaluate(async (sides) => {
    document.querySelector<HTMLElement>('.st-compare')!.click()
    await new Promise((drawn) => requestAnimationFrame(drawn))
    return {
      count: document.getElementById('cmp-count')!.textContent,
      busy: document.getElementById('compare-bar')!.getAttribute('aria-busy'),
      nodes: sides.map((side) => document.querySelectorAll(`[data-side="${side}"] .jse-json-node`).length),
    }
  }, [a, b])
  expect(firstFrame.count).toBe('Различий: 1')
  for (const drawn of firstFrame.nodes) expect(drawn).toBeLessThan(all)
  expect(firstFrame.busy).toBe('true')
  // The component draws a node in about a millisecond, several on a loaded machine.
  await expect(app.locator('#compare-bar')).not.toHaveAttribute('aria-busy', { timeout: 40_000 })
  await expect(nodes(a)).toHaveCount(all)
  await expect(nodes(b)).toHaveCount(all)
  await expect(app.locator(`[data-side="${a}"] .jse-json-node.jse-expanded`)).toHaveCount(1 + 80 * 6)
  await expect(node(app, b, '/30/note')).toHaveClass(/velmor-diff-changed/)
})

test('the compare bar draws its pair label and scrolling label muted and its icon buttons 32 px square', async ({ app }) => {
  await twoColumns(app, '{"a": 1}', '{"a": 2}')
  await startFromStrip(app)
  await expect(app.locator('#cmp-cols')).toHaveText('колонки 1 и 2')
  const look = await app.evaluate(() => {
    const muted = document.createElement('span')
    muted.style.color = 'var(--muted)'
    document.body.append(muted)
    const mutedColor = getComputedStyle(muted).color
    muted.remove()
    const pair = getComputedStyle(document.getElementById('cmp-cols')!)
    const sync = getComputedStyle(document.querySelector('#compare-bar label.cmp-sync')!)
    const sizes = ['cmp-prev', 'cmp-next', 'cmp-close'].map((id) => {
      const r = document.getElementById(id)!.getBoundingClientRect()
      return [r.width, r.height]
    })
    return {
      pair: pair.color === mutedColor,
      sync: [sync.color === mutedColor, sync.fontSize, sync.whiteSpace, sync.cursor, sync.columnGap],
      sizes,
    }
  })
  expect(look).toEqual({ pair: true, sync: [true, '13px', 'nowrap', 'pointer', '5px'], sizes: [[32, 32], [32, 32], [32, 32]] })
})

test('marks the tree nodes of both sides, and stepping wraps both ways', async ({ app }) => {
  const [a, b] = await twoColumns(app, '{"keep": 1, "gone": 2, "obj": {"x": 1}}', '{"keep": 1, "obj": {"x": 2, "y": 3}}')
  await startFromStrip(app)
  await expect(count(app)).toHaveText('Различий: 3')
  await expect(count(app)).toHaveClass('warn')
  await expect(node(app, a, '/gone')).toHaveClass(/velmor-diff velmor-diff-removed/)
  await expect(node(app, a, '/obj/x')).toHaveClass(/velmor-diff-changed/)
  await expect(node(app, b, '/obj/x')).toHaveClass(/velmor-diff-changed/)
  await expect(node(app, b, '/obj/y')).toHaveClass(/velmor-diff-added/)
  await expect(node(app, a, '/obj')).not.toHaveClass(/velmor-diff/)
  await expect(node(app, a, '/keep')).not.toHaveClass(/velmor-diff/)

  // The first step back from no current difference goes to the last one: the added key, whose
  // left side is the object it would go into.
  await app.locator('#cmp-prev').click()
  await expect(count(app)).toHaveText('Различий: 3 / 3')
  await expect(node(app, b, '/obj/y')).toHaveClass(/velmor-diff-added.*velmor-diff-current/)
  await expect(node(app, a, '/obj')).toHaveClass(/velmor-diff-current/)
  await app.locator('#cmp-next').click()
  await expect(count(app)).toHaveText('Различий: 1 / 3')
  await expect(node(app, a, '/gone')).toHaveClass(/velmor-diff-current/)
  await expect(node(app, a, '/obj')).not.toHaveClass(/velmor-diff-current/)
  await app.keyboard.press('Shift+F8')
  await expect(count(app)).toHaveText('Различий: 3 / 3')
  await app.keyboard.press('Alt+N')
  await expect(count(app)).toHaveText('Различий: 1 / 3')
  await app.keyboard.press('Alt+N')
  await app.keyboard.press('Alt+P')
  await expect(count(app)).toHaveText('Различий: 1 / 3')

  await app.locator('#cmp-close').click()
  await expect(app.locator('#compare-bar')).toBeHidden()
  await expect(app.locator('.velmor-diff, .velmor-diff-current')).toHaveCount(0)
  await expect(app.locator('.st-compare.on')).toHaveCount(0)
})

test('a tab outside the compared pair keeps its tree undrawn while the comparison starts, steps and ends', async ({ app }) => {
  const other = await tabs<string>(app, 'createTab', { text: '{"other": [1, 2, 3]}', name: 'Other doc', mode: 'tree' })
  const [a, b] = await twoColumns(app, '{"a": 1, "b": 2}', '{"a": 1, "b": 3}', 'tree')
  // Every new marking function handed to the other tab's editor would draw its tree anew.
  await app.evaluate((id) => {
    const editor = (window as any).velmorTabs.panel(id).editor
    const update = editor.updateProps.bind(editor)
    ;(window as any).__otherMarked = 0
    editor.updateProps = (props: Record<string, unknown>) => {
      if ('onClassName' in props) (window as any).__otherMarked++
      return update(props)
    }
  }, other)
  await startFromStrip(app)
  await expect(count(app)).toHaveText('Различий: 1')
  await expect(node(app, b, '/b')).toHaveClass(/velmor-diff-changed/)
  await app.locator('#cmp-next').click()
  await expect(node(app, a, '/b')).toHaveClass(/velmor-diff-current/)
  await app.locator('#cmp-close').click()
  await expect(app.locator('.velmor-diff, .velmor-diff-current')).toHaveCount(0)
  expect(await app.evaluate(() => (window as any).__otherMarked)).toBe(0)
})

test('an invalid side is named, and the marks come back when it is mended', async ({ app }) => {
  const [, b] = await twoColumns(app, '{"a": 1}', '{"a": 2}')
  await startFromStrip(app)
  await expect(count(app)).toHaveText('Различий: 1')
  await typeDocument(app, b, '{"a": ')
  await expect(count(app)).toHaveText('Сравнение невозможно: в «right doc» ошибка синтаксиса JSON')
  await expect(count(app)).toHaveClass('bad')
  await expect(app.locator('.velmor-diff')).toHaveCount(0)
  await app.keyboard.type('3}')
  await expect(count(app)).toHaveText('Различий: 1')
  await expect(app.locator('.velmor-diff-changed').first()).toBeAttached()
})

test('an edit refreshes the result after the pause, not at once', async ({ app }) => {
  const [, b] = await twoColumns(app, '{"a": 1, "b": 2}', '{"a": 1, "b": 2}')
  await startFromStrip(app)
  await expect(count(app)).toHaveText('Документы совпадают')
  // The clock stands still, so only the test says when the pause has passed.
  await app.clock.install()
  await app.clock.pauseAt(Date.now() + 60_000)
  await editValue(app, b, '/b', '3')
  await expect(node(app, b, '/b').locator('.jse-value').first()).toHaveText('3')
  await app.clock.runFor(REFRESH_PAUSE_MS - 100)
  await expect(count(app)).toHaveText('Документы совпадают')
  await app.clock.runFor(200)
  await expect(count(app)).toHaveText('Различий: 1')
  await app.clock.resume()
})

test('above 5,000,000 characters together an edit marks the result stale until Refresh', async ({ app }) => {
  // Large documents take their time to load, lay out and compare on a loaded machine.
  test.slow()
  // Each about 2,600,000 characters, in few nodes: long texts.
  const big = JSON.stringify(Array.from({ length: 1000 }, (_, i) => ({ id: i, tag: 'x'.repeat(2600) })))
  const [, b] = await twoColumns(app, big, big, 'tree')
  await startFromStrip(app)
  await expect(count(app)).toHaveText('Документы совпадают')
  // Not expanded: a document of 1,000,000 characters or more shows only what the tree opens itself.
  await expect(app.locator('.jse-json-node[data-path="%2F1%2Ftag"]')).toHaveCount(0)
  await editValue(app, b, '/0/id', '7')
  await expect(count(app)).toHaveText('Документы большие: нажмите «Обновить» для пересчёта')
  await expect(app.locator('#cmp-refresh')).toBeVisible()
  await expect(app.locator('.velmor-diff')).toHaveCount(0)
  await app.locator('#cmp-refresh').click()
  await expect(count(app)).toHaveText('Различий: 1')
  await expect(app.locator('#cmp-refresh')).toBeHidden()
  await expect(node(app, b, '/0/id')).toHaveClass(/velmor-diff-changed/)
  await expect(app.locator('.jse-json-node[data-path="%2F1%2Ftag"]')).toHaveCount(0)
})

test('two compact documents under 5,000,000 characters together refresh by themselves, however long they are written out', async ({ app }) => {
  test.slow()
  // About 2,460,000 characters each as given; indented, as the editor would write them, well over
  // 2,500,000: many short keys.
  const keys = Object.fromEntries(Array.from({ length: 20 }, (_, k) => ['k' + k, 0]))
  const doc = JSON.stringify(Array.from({ length: 1000 }, (_, i) => ({ id: i, tag: 'x'.repeat(2300), ...keys })))
  expect(doc.length * 2).toBeLessThan(5_000_000)
  expect(JSON.stringify(JSON.parse(doc), null, 2).length * 2).toBeGreaterThan(5_000_000)
  const [, b] = await twoColumns(app, doc, doc, 'tree')
  await startFromStrip(app)
  await expect(count(app)).toHaveText('Документы совпадают')
  await editValue(app, b, '/0/id', '7')
  // Two documents of this size take a while to diff on a loaded machine.
  await expect(count(app)).toHaveText('Различий: 1', { timeout: 30_000 })
  await expect(app.locator('#cmp-refresh')).toBeHidden()
  await expect(node(app, b, '/0/id')).toHaveClass(/velmor-diff-changed/)
})

test('the two trees scroll together, each settling where it was put', async ({ app }) => {
  const doc = (n: number) => JSON.stringify(Array.from({ length: n }, (_, i) => ({ id: i })))
  const [a, b] = await twoColumns(app, doc(150), doc(300))
  await startFromStrip(app)
  const contents = (tab: string) => `[data-side="${tab}"] .jse-main > * > .jse-contents`
  const offsets = () => app.evaluate(([l, r]) => {
    const fraction = (sel: string) => {
      const el = document.querySelector(sel)!
      return { top: el.scrollTop, at: el.scrollTop / (el.scrollHeight - el.clientHeight) }
    }
    return { left: fraction(l), right: fraction(r) }
  }, [contents(a), contents(b)] as const)
  await app.evaluate((sel) => {
    const el = document.querySelector(sel)!
    el.scrollTop = el.scrollHeight
  }, contents(a))
  await expect.poll(async () => (await offsets()).right.at).toBeGreaterThan(0.99)
  const settled = await offsets()
  expect(settled.left.at).toBeGreaterThan(0.99)
  // Half way down the right one: the left one follows, and nothing scrolls back.
  await app.evaluate((sel) => {
    const el = document.querySelector(sel)!
    el.scrollTop = (el.scrollHeight - el.clientHeight) / 2
  }, contents(b))
  await expect.poll(async () => (await offsets()).left.at).toBeCloseTo(0.5, 1)
  const mid = await offsets()
  await app.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))))
  expect(await offsets()).toEqual(mid)

  await app.locator('#cmp-sync').uncheck()
  await app.evaluate((sel) => {
    document.querySelector(sel)!.scrollTop = 0
  }, contents(a))
  await expect.poll(async () => (await offsets()).left.top).toBe(0)
  await app.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))
  expect((await offsets()).right.top).toBe(mid.right.top)
})
