// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { LosslessNumber } from 'lossless-json'
import { createEditorWatcher, type EditorWatcher } from './editor-ru-watch'

const PAGE = `
  <div class="tab-name">Color scheme.json</div>
  <div class="jse-main">
    <button class="jse-button" title="Expand all" aria-label="Collapse all">  Expand   all </button>
    <div class="jse-key">Copy</div>
    <div class="jse-value jse-boolean" title="Click to toggle this boolean value">true</div>
    <div class="jse-navigation-bar-dropdown"><button class="jse-navigation-bar-dropdown-item" title="Copy">Copy</button></div>
    <div class="jse-editable-div" contenteditable="plaintext-only">Copy</div>
    <input class="jse-search" placeholder="Enter text to search">
    <input class="jse-path" readonly value="(document root)">
    <input class="jse-path jse-user" readonly value="Copy">
    <div class="svelte-select"><div class="selected-item">Copy</div><div class="list-item">ascending</div><span>Please select</span></div>
    <span class="jse-tag">3 items</span>
    <table><tr><th><div class="jse-column-header" title="values (Click to sort the data by this column)">values</div></th>
      <th><div class="jse-column-header">values</div></th></tr></table>
  </div>`

let json: unknown
let watcher: EditorWatcher
const $ = (sel: string) => document.querySelector<HTMLElement>(sel)!
const headers = () => [...document.querySelectorAll('.jse-column-header')].map((h) => h.textContent)

beforeEach(() => {
  document.body.className = 'jse-theme-dark'
  document.body.innerHTML = PAGE
  json = [1, 2, 3]
  watcher = createEditorWatcher({ tableJson: () => json })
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
    expect($('.jse-boolean').title).toBe('Нажмите, чтобы переключить логическое значение')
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
    ['plain values', [1, 'a', null], ['значения', 'values']],
    ['lossless numbers', [new LosslessNumber('1'), new LosslessNumber('2')], ['значения', 'values']],
    ['objects with a key "values"', [{ values: 1 }], ['values', 'values']],
    ['no document', undefined, ['values', 'values']],
  ])('calls the first column of a table of %s "значения" only when it holds plain values', (_name, shown, expected) => {
    json = shown
    watcher.translateEditorDom('ru')
    expect(headers()).toEqual(expected)
    const first = $('.jse-column-header').title
    expect(first).toBe(expected[0] === 'значения'
      ? 'значения (нажмите, чтобы отсортировать по этому столбцу)' : 'values (нажмите, чтобы отсортировать по этому столбцу)')
  })

  it('leaves "values" when the table cannot be read', () => {
    watcher = createEditorWatcher({ tableJson: () => { throw new Error('no panel') } })
    watcher.translateEditorDom('ru')
    expect(headers()).toEqual(['values', 'values'])
  })
})
