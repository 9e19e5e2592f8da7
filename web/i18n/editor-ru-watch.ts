/**
 * The page watcher of the Russian layer: while it is on, the editor component's English texts and
 * tooltips are rewritten in Russian as they appear, and written back in English when it goes off.
 * Only the component's own texts change: the user's keys, values and code, and anything being
 * edited, are never touched.
 */
import { translateDataAreaText, translateUiText, type DataAreaPlace } from './editor-ru-rules'
import { componentSelector, selectWords, skipSelector, watchedAttributes } from './editor-ru-texts'

export interface EditorWatcherOptions {
  /** The document shown by the editor that contains the element, or undefined. */
  documentJson(el: Element): unknown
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
const DOCUMENT_ROOT = '(document root)'
/** The wizard's name for the path of a whole item, shown among the user's paths in its lists. */
const ITEM_ROOT = '(item root)'

/**
 * The elements inside the user's data that carry a text of the component, and which of their texts
 * (an attribute, or "text" for the element's own text nodes) it is. Everything else there is the
 * user's key, value, path or code, and is never looked up.
 */
const DATA_AREA_PLACES: ReadonlyArray<readonly [selector: string, what: string, place: DataAreaPlace | 'columnHeader']> = [
  ['.jse-column-header', 'title', 'columnHeader'],
  ['.jse-column-sort-icon', 'title', 'sortIcon'],
  ['.jse-boolean-toggle', 'title', 'booleanToggle'],
  ['.jse-color-picker-button', 'title', 'colorPicker'],
  ['.jse-color-picker-button', 'aria-label', 'colorPicker'],
  ['.jse-value', 'title', 'url'],
  ['.jse-context-menu-pointer', 'title', 'contextMenuPointer'],
  ['.cm-content', 'aria-label', 'textViewLabel'],
  ['.cm-foldPlaceholder', 'title', 'unfold'],
  ['.cm-foldPlaceholder', 'aria-label', 'foldedCode'],
  ['.jse-tag', 'text', 'showMore'],
]

function dataAreaPlace(el: Element, what: string): DataAreaPlace | undefined {
  for (const [selector, w, place] of DATA_AREA_PLACES) {
    if (w !== what || !el.matches(selector)) continue
    // A header with a column name is a sortable column; the one without is the sampling notice.
    if (place === 'columnHeader') return el.querySelector('.jse-column-name') ? 'sortableColumn' : 'sampledColumns'
    return place
  }
  return undefined
}

/** Every key of a document, walked without recursion (a document may be nested very deep). */
function keysOf(json: unknown): ReadonlySet<string> {
  const keys = new Set<string>()
  const stack: unknown[] = [json]
  while (stack.length) {
    const v = stack.pop()
    if (typeof v !== 'object' || v === null) continue
    if (Array.isArray(v)) {
      for (const item of v) stack.push(item)
      continue
    }
    for (const k of Object.keys(v)) {
      keys.add(k)
      stack.push((v as Record<string, unknown>)[k])
    }
  }
  return keys
}

/** A table's first column holds the items themselves (a table of plain values) when the pointer
 * of its first body cell is a row index and nothing more. */
const ROW_ONLY_POINTER = /^\/\d+$/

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

export function createEditorWatcher({ documentJson }: EditorWatcherOptions): EditorWatcher {
  let translating = false
  let observer: MutationObserver | null = null
  let batches = 0
  const textRecords = new Map<Text, Rewrite>()
  const attrRecords = new Map<Element, Map<string, Rewrite>>()

  // The keys of the last document asked about: a document is walked once, not for every text.
  let keyed: { json: unknown; keys: ReadonlySet<string> } | null = null

  /** Whether the document around the element has a key that reads `text`: such a text may be the
   * user's own, so the component's word of the same spelling is left as it stands. */
  function documentHasKey(el: Element, text: string): boolean {
    let json: unknown
    try {
      json = documentJson(el)
    } catch {
      return true
    }
    if (keyed === null || keyed.json !== json) keyed = { json, keys: keysOf(json) }
    return keyed.keys.has(text)
  }

  /** The first column of a table of plain values, whose header the component calls "values"; told
   * by the table's own cells, so that it holds for a nested table in a dialog as well. */
  function isPrimitiveTableFirstHeader(el: Element): boolean {
    const header = el.closest('.jse-column-header')
    if (!header) return false
    const row = header.closest('tr')
    if (row && row.querySelector('.jse-column-header') !== header) return false
    const cell = header.closest('table')?.querySelector('td.jse-table-cell[data-path]')
    const pointer = cell?.getAttribute('data-path')
    if (!pointer) return false
    try {
      return ROW_ONLY_POINTER.test(decodeURIComponent(pointer))
    } catch {
      return false
    }
  }

  /** Whether `value` is what the layer itself wrote there last: its own writes come back as
   * mutations, and a Russian text must not be rewritten again by a rule that matches it. */
  function isOwnWrite(record: Rewrite | undefined, value: string): boolean {
    return record !== undefined && record.after === value
  }

  function translateTextNode(node: Text, known?: Where): void {
    const parent = node.parentElement
    if (!parent) return
    const where = known ?? whereOf(parent)
    if (!where.component || where.editable || (parent as HTMLElement).isContentEditable) return
    const text = node.data
    if (isOwnWrite(textRecords.get(node), text)) return
    const trimmed = text.trim()
    if (trimmed === VALUES && isPrimitiveTableFirstHeader(parent)) {
      const after = text.replace(VALUES, VALUES_RU)
      textRecords.set(node, { before: text, after })
      node.data = after
      return
    }
    const answer = where.skip ? translateDataText(parent, text, trimmed) : translateUiText(text)
    if (answer === undefined) return
    textRecords.set(node, { before: text, after: answer })
    node.data = answer
  }

  /** A text node inside the user's data: only the component's own words that sit there. */
  function translateDataText(parent: Element, text: string, trimmed: string): string | undefined {
    if (parent.closest(SELECT_WIDGET)) {
      if (selectWords.has(trimmed)) return translateUiText(text)
      if (trimmed === ITEM_ROOT && !documentHasKey(parent, ITEM_ROOT)) return translateUiText(text)
      return undefined
    }
    const place = dataAreaPlace(parent, 'text')
    return place && translateDataAreaText(place, text)
  }

  function translatePathField(field: HTMLInputElement): void {
    const seen = field.value
    if (seen.trim() !== DOCUMENT_ROOT || documentHasKey(field, DOCUMENT_ROOT)) return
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
    for (const name of watchedAttributes) {
      const value = el.getAttribute(name)
      if (!value || isOwnWrite(attrRecords.get(el)?.get(name), value)) continue
      let answer: string | undefined
      if (where.skip) {
        // Inside the user's data only the component's tooltips of known places, and of each only
        // its own words: the user's part inside it stays as written.
        const place = dataAreaPlace(el, name)
        answer = place && translateDataAreaText(place, value)
        if (answer !== undefined && place === 'sortableColumn' && value.startsWith(VALUES + ' (') && isPrimitiveTableFirstHeader(el)) {
          answer = VALUES_RU + answer.slice(VALUES.length)
        }
      } else {
        answer = translateUiText(value)
      }
      if (answer === undefined) continue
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
    // Where each parent of added nodes stands, found once for the batch: a tree drawn at once
    // adds thousands of nodes under a few hundred parents, and each walk goes up to the root.
    const parents = new Map<Node, Where | null>()
    const whereParent = (parent: Node): Where | null => {
      let where = parents.get(parent)
      if (where === undefined) {
        where = parent.nodeType === Node.ELEMENT_NODE ? whereOf(parent as Element) : null
        parents.set(parent, where)
      }
      return where
    }
    for (const m of mutations) {
      if (m.type === 'childList') {
        m.addedNodes.forEach((node) => {
          // A node moved on since is translated where it is now.
          if (node.parentNode !== m.target) return translateSubtree(node)
          const where = whereParent(m.target)
          if (!where) return translateSubtree(node)
          if (node.nodeType === Node.TEXT_NODE) translateTextNode(node as Text, where)
          else if (node.nodeType === Node.ELEMENT_NODE) translateElement(node as Element, whereIn(node as Element, where))
        })
      } else if (m.type === 'characterData') translateTextNode(m.target as Text)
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
