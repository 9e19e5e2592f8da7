import { execFileSync } from 'node:child_process'
import { readFile } from 'node:fs/promises'
import type { Page } from '@playwright/test'
import { test, expect, seed, start } from './fixtures'

// Each test starts the page and walks dialogs, files or a worker: on a busy machine that takes a while.
test.describe.configure({ timeout: 90_000 })

const modal = (page: Page) => page.locator('#modal')
const count = (page: Page) => modal(page).locator('.form > p').last()
const tabNames = (page: Page) => page.locator('.tab .tab-name')
const labelled = (page: Page, text: string) => modal(page).locator('label', { hasText: text })

function current(page: Page): Promise<{ json: unknown; mode: string; dirty: boolean; path: unknown; name: string }> {
  return page.evaluate(() => {
    const tabs = (window as any).velmorTabs
    const p = tabs.panel(tabs.current())
    const c = p.editor.get()
    return { json: c.json ?? JSON.parse(c.text), mode: p.mode, dirty: p.dirty, path: p.path ?? null, name: p.name }
  })
}

async function fileMenu(page: Page, row: string): Promise<void> {
  await page.getByRole('button', { name: 'Файл', exact: true }).click()
  await page.locator('.dropdown').getByRole('menuitem', { name: row }).click()
}

/** Drops a file on the page, as a user dragging it from the file manager. */
async function dropFile(page: Page, name: string, bytes: Buffer, type = ''): Promise<void> {
  await page.evaluate(({ name, bytes, type }) => {
    const dt = new DataTransfer()
    dt.items.add(new File([new Uint8Array(bytes)], name, { type }))
    document.querySelector('.topbar')!.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }))
  }, { name, bytes: [...bytes], type })
}

test.describe('CSV import', () => {
  test('a dropped Windows-1251 file opens the dialog with its encoding, and loads into a new tab in the table view', async ({ app }) => {
    const bytes = execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP1251'], { input: 'id;город;адрес.индекс\n1;Омск;644000\n2;"Тверь; центр";170000\n' })
    await dropFile(app, 'Города.CSV', bytes)
    await expect(modal(app).locator('h2')).toHaveText('Импорт CSV')
    await expect(labelled(app, 'Кодировка файла').locator('select')).toHaveValue('windows-1251')
    await expect(count(app)).toHaveText('Записей: 2')

    // The names outside checks rely on: option values and a label with its text around each control.
    await expect(labelled(app, 'Кодировка файла').locator('option')).toHaveText(['UTF-8', 'Windows-1251', 'UTF-16 LE'])
    expect(await labelled(app, 'Кодировка файла').locator('option').evaluateAll((o) => o.map((x) => (x as HTMLOptionElement).value)))
      .toEqual(['utf-8', 'windows-1251', 'utf-16le'])
    expect(await labelled(app, 'Разделитель').locator('option').evaluateAll((o) => o.map((x) => (x as HTMLOptionElement).value)))
      .toEqual(['auto', ',', ';', '\t', '|', 'custom'])
    const unlabelled = await modal(app).locator('.modal-body').evaluate((body) =>
      [...body.querySelectorAll('input, select, textarea')].filter((c) => !c.closest('label')?.textContent?.trim()).length)
    expect(unlabelled).toBe(0)

    // A wrong encoding shows as wrong letters; choosing it again brings them back.
    await labelled(app, 'Кодировка файла').locator('select').selectOption('utf-8')
    await expect(modal(app).locator('textarea')).toHaveValue(/\ufffd/)
    await labelled(app, 'Кодировка файла').locator('select').selectOption('windows-1251')
    await modal(app).getByRole('button', { name: 'Загрузить', exact: true }).click()

    await expect(modal(app)).toBeHidden()
    await expect(app.locator('.tab.active .tab-name')).toHaveText('Города.json')
    expect(await current(app)).toMatchObject({
      mode: 'table', path: null,
      json: [{ id: 1, город: 'Омск', адрес: { индекс: 644000 } }, { id: 2, город: 'Тверь; центр', адрес: { индекс: 170000 } }],
    })
  })

  test('a UTF-16 LE file with a byte-order mark is read as UTF-16 LE', async ({ app }) => {
    const text = 'a\tб\r\n1\tд\r\n'
    await dropFile(app, 'wide.tsv', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]))
    await expect(labelled(app, 'Кодировка файла').locator('select')).toHaveValue('utf-16le')
    // A text area keeps line feeds only.
    await expect(modal(app).locator('textarea')).toHaveValue(text.replaceAll('\r\n', '\n'))
    await expect(count(app)).toHaveText('Записей: 1')
  })

  test('typed text counts as it changes; a parse error keeps Load from closing; options change the result', async ({ app }) => {
    await fileMenu(app, 'Импорт CSV…')
    const source = modal(app).locator('textarea')
    await expect(count(app)).toHaveText('')
    await source.fill('a|b\n1|"x\n')
    await expect(count(app)).toHaveClass('form-error')
    await expect(count(app)).toContainText('end quote')
    await modal(app).getByRole('button', { name: 'Загрузить', exact: true }).click()
    await expect(modal(app)).toBeVisible()

    await source.fill('a|b\n1|x\n2|y\n')
    await expect(count(app)).toHaveText('Записей: 2')
    await labelled(app, 'Первая строка — заголовки').locator('input').uncheck()
    await expect(count(app)).toHaveText('Записей: 3')
    await labelled(app, 'Разделитель').locator('select').selectOption('custom')
    const custom = labelled(app, 'Разделитель').locator('input')
    await expect(custom).toBeVisible()
    await custom.fill('x')
    await labelled(app, 'Распознавать числа').locator('input').uncheck()
    await modal(app).getByRole('button', { name: 'Загрузить', exact: true }).click()
    await expect(modal(app)).toBeHidden()
    await expect(app.locator('.tab.active .tab-name')).toHaveText('data.json')
    expect((await current(app)).json).toEqual([{ 'Field 0': 'a|b' }, { 'Field 0': '1|' }, { 'Field 0': '2|y' }])
  })

  test('a header that names Object members is counted without touching the page\'s prototypes', async ({ app }) => {
    await fileMenu(app, 'Импорт CSV…')
    await modal(app).locator('textarea').fill('__proto__.polluted,constructor.prototype.x,__proto__\n1,2,3\n')
    await expect(count(app)).toHaveText('Записей: 1')
    expect(await app.evaluate(() => 'polluted' in {} || 'x' in {})).toBe(false)
  })

  test('loading into the current tab replaces its document, unsaved and without its file', async ({ app }) => {
    await fileMenu(app, 'Импорт CSV…')
    await modal(app).locator('textarea').fill('a,b\n1,x\n')
    await labelled(app, 'Куда загрузить').locator('select').selectOption({ index: 1 })
    await modal(app).getByRole('button', { name: 'Загрузить', exact: true }).click()
    await expect(modal(app)).toBeHidden()
    await expect(tabNames(app)).toHaveText(['data.json'])
    await expect(app.locator('.tab.active')).toHaveClass(/dirty/)
    expect(await current(app)).toMatchObject({ json: [{ a: 1, b: 'x' }], mode: 'table', path: null, dirty: true })
  })

  test('a large text is counted after typing stops, away from the page', async ({ app }) => {
    await fileMenu(app, 'Импорт CSV…')
    const source = modal(app).locator('textarea')
    const put = (text: string) => source.evaluate((el, value) => {
      const area = el as HTMLTextAreaElement
      area.value = value
      area.dispatchEvent(new Event('input'))
    }, text)
    // Long lines rather than many: the text area itself grows slow with every line.
    const text = 'id,text\n' + Array.from({ length: 3000 }, (_, i) => `${i},${'x'.repeat(100)}`).join('\n')
    // A worker has to start and parse first: on a loaded machine that takes a while.
    const worker = { timeout: 30_000 }
    await put(text)
    await expect(count(app)).toHaveText('Записей: 3000', worker)
    await put(text + '\n1,"x')
    await expect(count(app)).toHaveClass('form-error', worker)
    await expect(count(app)).toContainText('end quote')
  })

  test('a CSV address opens the import dialog in place of the address dialog', async ({ app, baseURL }) => {
    await app.route('**/remote/people', (route) => route.fulfill({ contentType: 'text/csv; charset=utf-8', body: 'a;b\n1;2\n' }))
    await fileMenu(app, 'Открыть по URL…')
    await modal(app).locator('input[type="url"]').fill(baseURL + '/remote/people')
    await modal(app).getByRole('button', { name: 'Загрузить', exact: true }).click()
    await expect(modal(app).locator('h2')).toHaveText('Импорт CSV')
    await expect(count(app)).toHaveText('Записей: 1')
  })
})

test.describe('CSV and XLSX export', () => {
  const DOC = '[{"id":18800000000000000123,"name":"Анна 😀","address":{"city":"Омск"}},{"id":2,"name":"Bob; \\"B\\"","address":{"city":"Тверь"}}]'

  test.beforeEach(async ({ page }) => {
    await seed(page, { 'doc.left': DOC })
    await start(page)
  })

  test('CSV: the preview and size, then each encoding as a file; the document stays as it was', async ({ page, problems }) => {
    void problems
    const before = await current(page)
    await fileMenu(page, 'Экспорт CSV…')
    await expect(modal(page).locator('h2')).toHaveText('Экспорт CSV')
    const preview = labelled(page, 'Предпросмотр').locator('textarea')
    await expect(preview).toHaveValue('id;name;address.city\n18800000000000000123;Анна 😀;Омск\n2;"Bob; ""B""";Тверь')
    await expect(modal(page).locator('p.note')).toHaveText('Столбцов: 3, строк: 2')
    const encoding = labelled(page, 'Кодировка файла').locator('select')
    expect(await encoding.locator('option').evaluateAll((o) => o.map((x) => (x as HTMLOptionElement).value))).toEqual(['utf8bom', 'utf8', 'cp1251'])
    await labelled(page, 'Разворачивать вложенные объекты').locator('input').uncheck()
    await expect(preview).toHaveValue(/^id;name;address\n18800000000000000123;Анна 😀;"\{""city"":""Омск""\}"/)
    await expect(labelled(page, 'Имя файла').locator('input')).toHaveValue('document.csv')

    const expected = 'id;name;address\r\n18800000000000000123;Анна 😀;"{""city"":""Омск""}"\r\n2;"Bob; ""B""";"{""city"":""Тверь""}"\r\n'
    for (const [choice, bytes] of [
      ['utf8bom', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(expected)])],
      ['cp1251', execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP1251'], { input: expected.replace('😀', '?') })],
    ] as const) {
      if (choice !== 'utf8bom') await fileMenu(page, 'Экспорт CSV…')
      if (choice !== 'utf8bom') await labelled(page, 'Разворачивать вложенные объекты').locator('input').uncheck()
      await labelled(page, 'Кодировка файла').locator('select').selectOption(choice)
      const downloaded = page.waitForEvent('download')
      await modal(page).getByRole('button', { name: 'Сохранить файл' }).click()
      const download = await downloaded
      expect(download.suggestedFilename()).toBe('document.csv')
      expect(await readFile((await download.path())!)).toEqual(bytes)
      await expect(modal(page)).toBeHidden()
    }
    expect(await current(page)).toEqual(before)
    await expect(page.locator('.tab.active')).not.toHaveClass(/dirty/)
  })

  test('XLSX: the dialog\'s fields, the workbook as a download, the document unchanged', async ({ page, problems }, testInfo) => {
    void problems
    const before = await current(page)
    await fileMenu(page, 'Экспорт в Excel (XLSX)…')
    await expect(modal(page).locator('h2')).toHaveText('Экспорт в Excel (XLSX)')
    const sheet = labelled(page, 'Имя листа').locator('input')
    await expect(sheet).toHaveAttribute('maxlength', '31')
    await expect(sheet).toHaveValue('Данные')
    await expect(modal(page).locator('p.note').first()).toHaveText('Столбцов: 3, строк: 2')
    await labelled(page, 'Имя файла').locator('input').fill('Отчёт')
    const downloaded = page.waitForEvent('download')
    await modal(page).getByRole('button', { name: 'Сохранить файл' }).click()
    const download = await downloaded
    expect(download.suggestedFilename()).toBe('Отчёт.xlsx')
    const data = await readFile((await download.path())!)
    expect(data.subarray(0, 2).toString()).toBe('PK')
    // openpyxl goes by the file's extension.
    const file = testInfo.outputPath('export.xlsx')
    await download.saveAs(file)
    const cells = execFileSync('/usr/bin/python3', ['-c',
      'import sys, json, openpyxl; ws = openpyxl.load_workbook(sys.argv[1]).active; print(json.dumps([ws.title] + [c.value for r in ws.iter_rows() for c in r]))',
      file], { encoding: 'utf8' })
    expect(JSON.parse(cells)).toEqual(['Данные', 'id', 'name', 'address.city', '18800000000000000123', 'Анна 😀', 'Омск', 2, 'Bob; "B"', 'Тверь'])
    await expect(modal(page)).toBeHidden()
    expect(await current(page)).toEqual(before)
  })
})
