// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createEditorWatcher, type EditorWatcher } from './editor-ru-watch'

const PAGE = `
  <div class="tab-name">Color scheme.json</div>
  <div class="jse-main">
    <button class="jse-button" title="Expand all" aria-label="Collapse all">  Expand   all </button>
    <div class="jse-key">Copy</div>
    <div class="jse-value jse-boolean">true</div>
    <div class="jse-table-cell"><div class="jse-boolean-toggle" title="Click to toggle this boolean value"></div></div>
    <div class="jse-navigation-bar-dropdown"><button class="jse-navigation-bar-dropdown-item" title="Copy">Copy</button></div>
    <div class="jse-editable-div" contenteditable="plaintext-only">Copy</div>
    <input class="jse-search" placeholder="Enter text to search">
    <input class="jse-path" readonly value="(document root)">
    <input class="jse-path jse-user" readonly value="Copy">
    <div class="svelte-select"><div class="selected-item">Copy</div><div class="list-item">ascending</div><span>Please select</span></div>
    <span class="jse-tag">3 items</span>
    <table><tr><th><div class="jse-column-header" title="values (Click to sort the data by this column)"><span class="jse-column-name">values</span></div></th>
      <th><div class="jse-column-header"><span class="jse-column-name">values</span></div></th></tr>
      <tr><th class="jse-table-cell jse-table-cell-gutter">0</th><td class="jse-table-cell" data-path="%2F0">1</td><td class="jse-table-cell" data-path="%2F0%2Fvalues">2</td></tr></table>
  </div>`

let json: unknown
let watcher: EditorWatcher
const $ = (sel: string) => document.querySelector<HTMLElement>(sel)!
const headers = () => [...document.querySelectorAll('.jse-column-header')].map((h) => h.textContent)

beforeEach(() => {
  document.body.className = 'jse-theme-dark'
  document.body.innerHTML = PAGE
  json = { Copy: true }
  watcher = createEditorWatcher({ documentJson: () => json })
})
afterEach(() => watcher.translateEditorDom('en'))

describe('the page watcher', () => {
  it('translates the component\'s own texts and tooltips and leaves the user\'s alone', async () => {
    watcher.translateEditorDom('ru')
    expect($('.jse-button').textContent).toBe('  Развернуть всё ')
    expect($('.jse-button').title).toBe('Развернуть всё')
    expect($('.jse-button').getAttribute('aria-label')).toBe('Свернуть всё')
    expect($('.jse-search').getAttribute('placeholder')).toBe('Текст для поиска')
    expect($('.jse-tag').textContent).toBe('3 элемента')
    expect($('.jse-boolean-toggle').title).toBe('Нажмите, чтобы переключить логическое значение')
    // Inside the select widget only its own words; the chosen item and the list stay.
    expect($('.svelte-select span').textContent).toBe('Выберите…')
    expect($('.svelte-select .list-item').textContent).toBe('по возрастанию')
    expect($('.svelte-select .selected-item').textContent).toBe('Copy')
    // The user's key, its tooltip, the key being edited, and the page outside the component.
    expect($('.jse-key').textContent).toBe('Copy')
    expect($('.jse-navigation-bar-dropdown-item').title).toBe('Copy')
    expect($('.jse-editable-div').textContent).toBe('Copy')
    expect($('.tab-name').textContent).toBe('Color scheme.json')
    // The path field: the root's name a microtask later, a user's path never.
    await Promise.resolve()
    expect(($('.jse-path') as HTMLInputElement).value).toBe('(корень документа)')
    expect(($('.jse-user') as HTMLInputElement).value).toBe('Copy')
  })

  it('translates what the component adds or changes later, but nothing typed into an editable element', async () => {
    watcher.translateEditorDom('ru')
    $('.jse-main').append(Object.assign(document.createElement('span'), { className: 'jse-x', textContent: 'Copied!' }))
    $('.jse-tag').firstChild!.nodeValue = '21 items'
    $('.jse-button').setAttribute('title', 'Sort')
    $('.jse-editable-div').textContent = 'text'
    await vi.waitFor(() => expect($('.jse-x').textContent).toBe('Скопировано!'))
    expect($('.jse-tag').textContent).toBe('21 элемент')
    expect($('.jse-button').title).toBe('Сортировать')
    expect($('.jse-editable-div').textContent).toBe('text')
  })

  it('puts back every text it wrote, keeps what the component changed since, and starts anew', async () => {
    const before = document.body.innerHTML
    watcher.translateEditorDom('ru')
    watcher.translateEditorDom('ru')
    expect(watcher.recordCount()).toBeGreaterThan(0)
    $('.jse-tag').textContent = '4 items'
    await vi.waitFor(() => expect($('.jse-tag').textContent).toBe('4 элемента'))
    $('.jse-search').setAttribute('placeholder', 'Changed by the component')
    watcher.translateEditorDom('en')
    expect(watcher.recordCount()).toBe(0)
    expect($('.jse-search').getAttribute('placeholder')).toBe('Changed by the component')
    $('.jse-search').setAttribute('placeholder', 'Enter text to search')
    $('.jse-tag').textContent = '3 items'
    expect(document.body.innerHTML.replace('(корень документа)', '(document root)')).toBe(before)

    watcher.translateEditorDom('ru')
    expect($('.jse-tag').textContent).toBe('3 элемента')
    expect($('.jse-button').title).toBe('Развернуть всё')
  })

  it.each([
    ['plain values', '%2F0', ['значения', 'values'], 'значения'],
    ['objects with a key "values"', '%2F0%2Fvalues', ['values', 'values'], 'values'],
    ['no rows', null, ['values', 'values'], 'values'],
  ])('calls the first column of a table of %s "значения" only when it holds plain values', (_name, pointer, expected, first) => {
    const cell = $('td.jse-table-cell')
    if (pointer === null) cell.parentElement!.remove()
    else cell.setAttribute('data-path', pointer)
    watcher.translateEditorDom('ru')
    expect(headers()).toEqual(expected)
    expect($('.jse-column-header').title).toBe(first + ' (нажмите, чтобы отсортировать по этому столбцу)')
  })

  it.each([
    // Keys that read like the component's texts or like an engine's message.
    ['a key in the navigation bar', '<div class="jse-navigation-bar-dropdown"><button class="jse-navigation-bar-dropdown-item" title="3 items">3 items</button></div>',
      '.jse-navigation-bar-dropdown-item', 'title', '3 items'],
    ['an error-like key in the navigation bar', '<div class="jse-navigation-bar-dropdown"><button class="jse-navigation-bar-dropdown-item" title="Unexpected token">x</button></div>',
      '.jse-navigation-bar-dropdown-item', 'title', 'Unexpected token'],
    ['a column named like a colour tooltip', '<div class="jse-column-header" title="Color red (Click to sort the data by this column)"><span class="jse-column-name">Color red</span></div>',
      '.jse-column-header', 'title', 'Color red (нажмите, чтобы отсортировать по этому столбцу)'],
    ['a read-only column named like a count', '<div class="jse-column-header jse-readonly" title="3 items"><span class="jse-column-name">3 items</span></div>',
      '.jse-column-header', 'title', '3 items'],
    ['a value that reads like the show-more tag', '<div class="jse-value">Show more (3.0 KB)</div>', '.jse-value', 'text', 'Show more (3.0 KB)'],
    ['a value in a table cell', '<div class="jse-table-cell"><div class="jse-value" title="x">Error: Unexpected token</div></div>', '.jse-value', 'text', 'Error: Unexpected token'],
    // The component's own words inside the user's data.
    ['the show-more tag of a long value', '<div class="jse-value">aaa<button class="jse-tag">Show more (3.0 KB)</button></div>', '.jse-tag', 'text', 'Показать полностью (3.0 KB)'],
    ['the sampling notice of a table', '<div class="jse-column-header" title="The Columns are created by sampling 100 items out of 5000. If you\'re missing a column, click here to sample all of the items instead of a subset. This is slower."></div>',
      '.jse-column-header', 'title', 'Столбцы определены по 100 из 5000 элементов. Если какого-то столбца не хватает, нажмите здесь, чтобы просмотреть все элементы (это медленнее).'],
    ['a read-only colour', '<div class="jse-value"><button class="jse-color-picker-button" title="Color 3 items" aria-label="Color 3 items"></button></div>',
      '.jse-color-picker-button', 'aria-label', 'Цвет 3 items'],
    ['a selected cell\'s pointer', '<div class="jse-table-cell"><button class="jse-context-menu-pointer" title="Open context menu (Click here, right click on the selection, or use the context menu button or Ctrl+Q)"></button></div>',
      '.jse-context-menu-pointer', 'title', 'Контекстное меню (правый клик по выделению или Ctrl+Q)'],
    ['the text view\'s label', '<div class="cm-editor"><div class="cm-content" contenteditable="true" aria-label="JSON editor"><div class="cm-line">x<span class="cm-foldPlaceholder" title="unfold" aria-label="folded code">…</span></div></div></div>',
      '.cm-content', 'aria-label', 'Редактор JSON'],
    ['a folded block', '<div class="cm-editor"><div class="cm-content" contenteditable="true"><div class="cm-line">x<span class="cm-foldPlaceholder" title="unfold" aria-label="folded code">…</span></div></div></div>',
      '.cm-foldPlaceholder', 'aria-label', 'свёрнутый код'],
  ])('inside the user\'s data: %s', (_name, html, selector, what, expected) => {
    $('.jse-main').insertAdjacentHTML('beforeend', `<div class="jse-probe">${html}</div>`)
    watcher.translateEditorDom('ru')
    const el = $(`.jse-probe ${selector}`)
    expect(what === 'text' ? el.textContent : el.getAttribute(what)).toBe(expected)
  })

  it.each([
    ['a document without such a key', { list: [1, 'x'] }, '(корень документа)', '(элемент целиком)'],
    ['a document with keys of the same names', { '(document root)': [{ '(item root)': 1 }] }, '(document root)', '(item root)'],
  ])('names the root in Russian in %s', async (_name, doc, root, itemRoot) => {
    json = doc
    $('.jse-main').insertAdjacentHTML('beforeend',
      '<div class="svelte-select jse-probe"><div class="list-item">(item root)</div></div>')
    watcher.translateEditorDom('ru')
    await Promise.resolve()
    expect(($('.jse-path') as HTMLInputElement).value).toBe(root)
    expect($('.jse-probe .list-item').textContent).toBe(itemRoot)
  })

  it('writes a text once, so that a switch to English gives back the component\'s own English', async () => {
    watcher.translateEditorDom('ru')
    // Its Russian ("Цвет red (Click to sort…)") matches another rule when the layer's own write
    // comes back to it; a second rewrite would leave the switch back half Russian.
    $('.jse-main').insertAdjacentHTML('beforeend', '<span class="jse-probe" title="Color red (Click to sort the data by this column)"></span>')
    await vi.waitFor(() => expect($('.jse-probe').title).toMatch(/^Цвет red/))
    // A later change is seen after the layer's own write has come back.
    $('.jse-main').insertAdjacentHTML('beforeend', '<span class="jse-marker">Copied!</span>')
    await vi.waitFor(() => expect($('.jse-marker').textContent).toBe('Скопировано!'))
    watcher.translateEditorDom('en')
    expect($('.jse-probe').title).toBe('Color red (Click to sort the data by this column)')
  })

  it('leaves a root\'s name as written when the document cannot be read', async () => {
    watcher = createEditorWatcher({ documentJson: () => { throw new Error('no panel') } })
    watcher.translateEditorDom('ru')
    await Promise.resolve()
    expect(($('.jse-path') as HTMLInputElement).value).toBe('(document root)')
  })
})
