import { test, expect, seed, start } from './fixtures'

const CSP = "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "font-src 'self' data:; connect-src *; worker-src 'self' blob:; manifest-src 'self'; object-src 'none'; base-uri 'self'; form-action 'none'"

test('the security policy is exact and comes before anything that can load', async ({ app }) => {
  const head = await app.evaluate(() => {
    const all = [...document.head.children]
    const i = all.findIndex((el) => el.getAttribute('http-equiv') === 'Content-Security-Policy')
    return {
      policy: all[i]?.getAttribute('content'),
      before: all.slice(0, i).map((el) => el.outerHTML),
    }
  })
  expect(head.policy).toBe(CSP)
  for (const el of head.before) expect(el).toMatch(/^<meta (charset|name)=/)
})

test('first start shows the welcome document with its 20-digit number intact in every view', async ({ app }) => {
  await expect(app.locator('body')).toHaveClass(/is-desktop/)
  await expect(app.locator('body')).toHaveClass(/flavor-desktop/)
  expect(await app.evaluate(() => (window as any).velmorTabs.current())).toBeTruthy()
  const panel = app.locator('section.panel.active')
  await expect(panel.locator('.doc-name')).toHaveText('document.json')
  await expect(panel.locator('.jse-tree-mode')).toBeVisible()
  await expect(panel.getByText('18800000000000000123')).toBeVisible()

  await panel.getByRole('button', { name: /^(text|Текст)$/ }).click()
  await expect(panel.locator('.cm-content')).toContainText('"идентификатор": 18800000000000000123,')
  await panel.getByRole('button', { name: /^(table|Таблица)$/ }).click()
  await expect(panel.locator('.jse-table-mode')).toBeVisible()
  await panel.getByRole('button', { name: /^(tree|Дерево)$/ }).click()
  await expect(panel.getByText('18800000000000000123')).toBeVisible()
  const text = await app.evaluate(() => (window as any).editorLeft.get().text ?? '')
  expect(text).toContain('18800000000000000123')

  const status = panel.locator('.panel-status')
  await expect(status).toContainText('парсер: без потерь')
  await expect(status).toContainText('JSON корректен')
  await expect(status).toContainText('сохранено локально')
  await expect(status.locator('span').first()).toHaveText(/^\d+ B$/)
})

test('full screen is exclusive to one panel and Escape leaves it', async ({ app }) => {
  const panel = app.locator('section.panel.active')
  const fs = panel.locator('.panel-tools button').last()
  await fs.click()
  await expect(panel).toHaveClass(/fullscreen/)
  await expect(app.locator('body')).toHaveClass(/has-fullscreen/)
  await expect(fs).toHaveAttribute('title', 'Выйти из полноэкранного режима (Esc)')
  await app.keyboard.press('Escape')
  await expect(panel).not.toHaveClass(/fullscreen/)
  await expect(app.locator('body')).not.toHaveClass(/has-fullscreen/)
  await expect(fs).toHaveAttribute('title', 'На весь экран')
})

test('the native parser warns about numbers that lose precision', async ({ page, problems }) => {
  void problems
  await seed(page, { settings: JSON.stringify({ parser: 'native' }) })
  await start(page)
  await expect(page.locator('.toast-warn')).toContainText('теряющие точность')
  await expect(page.locator('.panel-status')).toContainText('парсер: нативный')
})

test('a "__proto__" key survives loading and reading back from the text view', async ({ page, problems }) => {
  void problems
  await seed(page, { 'doc.left': '{"__proto__":{"x":18800000000000000123},"y":1}' })
  await start(page)
  const panel = page.locator('section.panel.active')
  await expect(panel.getByText('__proto__')).toBeVisible()
  await panel.getByRole('button', { name: /^(text|Текст)$/ }).click()
  const read = await page.evaluate(() => {
    const ed = (window as any).editorLeft
    const c = ed.get()
    return c.text ?? JSON.stringify(c.json)
  })
  expect(read.replace(/\s/g, '')).toBe('{"__proto__":{"x":18800000000000000123},"y":1}')
})

test('a tabs module that cannot load is reported once, in the interface\'s language', async ({ page, problems }) => {
  void problems
  await page.route(/\/assets\/tabs-[^/]*\.js$/, (route) => route.abort())
  // Every toast shown during start-up, even one that has timed out by the time the page is ready.
  await page.addInitScript(() => {
    const seen: string[] = ((window as any).__toastsSeen = [])
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) if (n instanceof HTMLElement && n.classList.contains('toast')) seen.push(n.className + ': ' + n.textContent)
      }
    }).observe(document, { childList: true, subtree: true })
  })
  for (const [lang, text] of [['ru', 'Не удалось загрузить модуль вкладок — документы не открыты'], ['en', 'The tabs module could not be loaded — no documents are open']]) {
    await seed(page, { lang })
    await start(page)
    expect(await page.evaluate(() => (window as any).__toastsSeen)).toEqual([expect.stringMatching(/toast-error/)])
    expect(await page.evaluate(() => (window as any).__toastsSeen[0])).toContain(text)
  }
})
