/**
 * The page watcher of the Russian layer: while it is on, the editor component's English texts and
 * tooltips are rewritten in Russian as they appear, and written back in English when it goes off.
 * Only the component's own texts change: the user's keys, values and code, and anything being
 * edited, are never touched.
 */
import { LosslessNumber } from 'lossless-json'
import { translateUiText } from './editor-ru-rules'
import { componentSelector, editorTextsRu, selectWords, skipSelector, watchedAttributes } from './editor-ru-texts'

export interface EditorWatcherOptions {
  /** The JSON shown by the table view that contains the element, or undefined. */
  tableJson(el: Element): unknown
}

export interface EditorWatcher {
  /** On for "ru", off for anything else; calling it again with the same language does nothing. */
  translateEditorDom(lang: string): void
  /** How many texts and attributes the watcher has rewritten and still remembers. */
  recordCount(): number
}

interface Rewrite {
  before: string
  after: string
}

/** The observer's batches between purges of the records of nodes that left the page. */
export const PURGE_EVERY_BATCHES = 200

const VALUES = 'values'
const VALUES_RU = 'значения'
const SELECT_WIDGET = '.svelte-select'
const PATH_FIELD = 'input.jse-path'
/** The path field shows the user's path; of its values only the root's name is the component's. */
const PATH_FIELD_TEXTS: ReadonlySet<string> = new Set(['(document root)'])
/** Tooltips the component puts on the user's values; other exact texts there are the user's own. */
const DATA_TOOLTIPS: ReadonlySet<string> = new Set([
  'Click to toggle this boolean value', 'Click to open a color picker', 'Ctrl+Click or Ctrl+Enter to open url in new window',
])

/** Whether an element is part of the component. The page's body and root are not, even when the
 * dark theme gives the body a "jse-" class. */
function inComponent(el: Element): boolean {
  for (let e: Element | null = el; e; e = e.parentElement) {
    if (e === e.ownerDocument.body || e === e.ownerDocument.documentElement) return false
    if (e.matches(componentSelector)) return true
  }
  return false
}

const EDITABLE = '[contenteditable]:not([contenteditable="false"])'

/** Where an element is, as the rules ask: in the component, in or under an editable element, in
 * the user's data (a skip area). */
interface Where {
  component: boolean
  /** An element at or above it has an editable contenteditable. */
  editable: boolean
  skip: boolean
}

function whereOf(el: Element): Where {
  return { component: inComponent(el), editable: el.closest(EDITABLE) !== null, skip: el.closest(skipSelector) !== null }
}

/** The same for a child of an element whose place is known: one look at the child itself instead
 * of a walk up to the root for each node of a new subtree. */
function whereIn(el: Element, parent: Where): Where {
  const top = el === el.ownerDocument.body || el === el.ownerDocument.documentElement
  return {
    component: !top && (parent.component || el.matches(componentSelector)),
    editable: parent.editable || el.matches(EDITABLE),
    skip: parent.skip || el.matches(skipSelector),
  }
}

/** A table item that is shown as a plain value: anything but an object, lossless numbers included. */
function isPlainValue(item: unknown): boolean {
  return typeof item !== 'object' || item === null || Array.isArray(item) || item instanceof LosslessNumber
}

export function createEditorWatcher({ tableJson }: EditorWatcherOptions): EditorWatcher {
  let translating = false
  let observer: MutationObserver | null = null
  let batches = 0
  const textRecords = new Map<Text, Rewrite>()
  const attrRecords = new Map<Element, Map<string, Rewrite>>()

  /** The first column of a table of plain values, whose header the component calls "values". */
  function isPrimitiveTableFirstHeader(el: Element): boolean {
    const header = el.closest('.jse-column-header')
    if (!header) return false
    const row = header.closest('tr')
    if (row && row.querySelector('.jse-column-header') !== header) return false
    let json: unknown
    try {
      json = tableJson(header)
    } catch {
      return false
    }
    return Array.isArray(json) && json.some(isPlainValue)
  }

  function translateTextNode(node: Text, known?: Where): void {
    const parent = node.parentElement
    if (!parent) return
    const where = known ?? whereOf(parent)
    if (!where.component || where.editable || (parent as HTMLElement).isContentEditable) return
    const text = node.data
    const trimmed = text.trim()
    if (trimmed === VALUES && isPrimitiveTableFirstHeader(parent)) {
      const after = text.replace(VALUES, VALUES_RU)
      textRecords.set(node, { before: text, after })
      node.data = after
      return
    }
    if (where.skip && !(selectWords.has(trimmed) && parent.closest(SELECT_WIDGET))) return
    const answer = translateUiText(text)
    if (answer === undefined) return
    textRecords.set(node, { before: text, after: answer })
    node.data = answer
  }

  function translatePathField(field: HTMLInputElement): void {
    const seen = field.value
    if (!PATH_FIELD_TEXTS.has(seen.trim())) return
    const answer = translateUiText(seen)
    if (answer === undefined) return
    queueMicrotask(() => {
      if (field.value === seen) field.value = answer
    })
  }

  function translateAttributes(el: Element, known?: Where): void {
    // An editable element's own tooltips are the component's; only the text typed inside is the user's.
    const where = known ?? whereOf(el)
    if (!where.component) return
    if (el.matches(PATH_FIELD) && (el as HTMLInputElement).readOnly) translatePathField(el as HTMLInputElement)
    const skip = where.skip
    for (const name of watchedAttributes) {
      const value = el.getAttribute(name)
      if (!value) continue
      const key = value.trim().replace(/\s+/g, ' ')
      // Inside the user's data an exact text is the user's own key or value, unless it is one of
      // the component's tooltips there.
      if (skip && editorTextsRu.has(key) && !DATA_TOOLTIPS.has(key)) continue
      let answer = translateUiText(value)
      if (answer === undefined) continue
      if (name === 'title' && value.startsWith(VALUES + ' (') && isPrimitiveTableFirstHeader(el)) {
        answer = answer.replace(/^values/, VALUES_RU)
      }
      let records = attrRecords.get(el)
      if (!records) attrRecords.set(el, records = new Map())
      records.set(name, { before: value, after: answer })
      el.setAttribute(name, answer)
    }
  }

  function translateSubtree(node: Node): void {
    if (node.nodeType === Node.TEXT_NODE) {
      translateTextNode(node as Text)
      return
    }
    if (node.nodeType === Node.ELEMENT_NODE) translateElement(node as Element, whereOf(node as Element))
  }

  function translateElement(el: Element, where: Where): void {
    translateAttributes(el, where)
    for (let n = el.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === Node.TEXT_NODE) translateTextNode(n as Text, where)
      else if (n.nodeType === Node.ELEMENT_NODE) translateElement(n as Element, whereIn(n as Element, where))
    }
  }

  function purge(): void {
    for (const node of textRecords.keys()) if (!node.isConnected) textRecords.delete(node)
    for (const el of attrRecords.keys()) if (!el.isConnected) attrRecords.delete(el)
  }

  function onMutations(mutations: MutationRecord[]): void {
    for (const m of mutations) {
      if (m.type === 'childList') m.addedNodes.forEach(translateSubtree)
      else if (m.type === 'characterData') translateTextNode(m.target as Text)
      else if (m.type === 'attributes') translateAttributes(m.target as Element)
    }
    batches++
    if (batches % PURGE_EVERY_BATCHES === 0) purge()
  }

  function restore(): void {
    for (const [node, { before, after }] of textRecords) {
      if (node.isConnected && node.data === after) node.data = before
    }
    for (const [el, records] of attrRecords) {
      for (const [name, { before, after }] of records) if (el.getAttribute(name) === after) el.setAttribute(name, before)
    }
    textRecords.clear()
    attrRecords.clear()
  }

  return {
    translateEditorDom(lang) {
      const on = lang === 'ru'
      if (on === translating) return
      translating = on
      if (on) {
        translateSubtree(document.body)
        observer ??= new MutationObserver(onMutations)
        observer.observe(document.body, {
          childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: [...watchedAttributes],
        })
      } else {
        observer?.disconnect()
        restore()
      }
    },
    recordCount() {
      let n = textRecords.size
      for (const records of attrRecords.values()) n += records.size
      return n
    },
  }
}
