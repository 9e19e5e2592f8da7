/**
 * The Russian rendering of single texts of the editor component: menu texts and items, page
 * texts (exact rows, the rules for texts with numbers or names) and engine error messages.
 * DOM-free; the page watcher (`editor-ru-watch.ts`) applies it to the page.
 */
import { getLang } from './i18n'
import {
  convertTypeWordsRu, countWordsRu, editorTextsRu, errorRules, errorWords, menuTextsRu, modeSwitchPrefixes,
  tableRefusalSubjectsRu,
} from './editor-ru-texts'

/** The Russian plural form for the whole number n. */
export function pluralRu(n: number, one: string, few: string, many: string): string {
  const k = Math.abs(n) % 100
  const d = k % 10
  if (k >= 11 && k <= 19) return many
  if (d >= 2 && d <= 4) return few
  if (d === 1) return one
  return many
}

function counted(n: string, words: readonly [string, string, string]): string {
  return n + ' ' + pluralRu(Number(n), ...words)
}

const CONVERT_RULE = /^(Convert to:|Insert:) (array|object|value|structure like the first item in the array)$/

function convertText(text: string): string | undefined {
  const m = CONVERT_RULE.exec(text)
  if (!m) return undefined
  return menuTextsRu.get(m[1]) + ' ' + convertTypeWordsRu.get(m[2])
}

/** One menu text in Russian while the language is Russian; anything else comes back unchanged. */
export function translateMenuText<T>(text: T): T | string {
  if (typeof text !== 'string' || getLang() !== 'ru') return text
  const row = menuTextsRu.get(text)
  if (row !== undefined) return row
  const converted = convertText(text)
  if (converted !== undefined) return converted
  for (const [english, russian] of modeSwitchPrefixes) {
    if (!text.startsWith(english)) continue
    const inner = text.slice(english.length, -1)
    return russian + (menuTextsRu.get(inner) ?? inner).toLowerCase() + ')'
  }
  return text
}

/** A translated copy of one menu item and of the items it holds; the item itself is untouched. */
export function translateMenuItem<T>(item: T): T {
  if (typeof item !== 'object' || item === null) return item
  const copy: Record<string, unknown> = { ...(item as Record<string, unknown>) }
  if ('text' in copy) copy.text = translateMenuText(copy.text)
  if ('title' in copy) copy.title = translateMenuText(copy.title)
  if (copy.main) copy.main = translateMenuItem(copy.main)
  if (Array.isArray(copy.items)) copy.items = copy.items.map((entry) => translateMenuItem(entry))
  return copy as T
}

interface Piece {
  text: string
  /** Written by a rule: its Russian and the user's text that it carries are final. */
  done: boolean
}

const GROUP_REF = /\$(\d)/g

/**
 * The error rules applied in their order; a text without a match comes back unchanged. What a rule
 * has written is not read by the rules after it, so the user's text that a message quotes (a
 * snippet of the document, a part of a query) is never taken for an engine's words.
 */
export function translateErrorText(text: string): string {
  let pieces: Piece[] = [{ text, done: false }]
  for (const [pattern, replacement] of errorRules) {
    const next: Piece[] = []
    for (const piece of pieces) {
      if (piece.done) {
        next.push(piece)
        continue
      }
      let last = 0
      for (const m of piece.text.matchAll(pattern)) {
        if (m.index > last) next.push({ text: piece.text.slice(last, m.index), done: false })
        next.push({ text: replacement.replace(GROUP_REF, (_, n: string) => m[Number(n)] ?? ''), done: true })
        last = m.index + m[0].length
      }
      if (last === 0) next.push(piece)
      else if (last < piece.text.length) next.push({ text: piece.text.slice(last), done: false })
    }
    pieces = next
  }
  return pieces.map((piece) => piece.text).join('')
}

/** An engine's message: one of the component's exact texts, or the error rules applied. */
function translateMessage(text: string): string {
  return editorTextsRu.get(text) ?? translateErrorText(text)
}

const SORTABLE_COLUMN = /^(.*) \(Click to sort the data by this column\)$/s
const SORTABLE_COLUMN_RU = ' (нажмите, чтобы отсортировать по этому столбцу)'

const optionName = (name: string) => editorTextsRu.get(name) ?? name

/** Texts that carry numbers, names or messages; the first pattern that matches the whole text wins. */
const dynamicRules: ReadonlyArray<readonly [RegExp, (m: RegExpExecArray) => string]> = [
  [/^(\d+) items?$/, (m) => counted(m[1], countWordsRu.items)],
  [/^\((\d+) items?\)$/, (m) => '(' + counted(m[1], countWordsRu.items) + ')'],
  [/^(\d+) props?$/, (m) => counted(m[1], countWordsRu.props)],
  [/^An? (number|string|boolean|null|unknown|empty array|object) cannot be opened in table mode\. You can open the document in tree mode instead\.$/,
    (m) => tableRefusalSubjectsRu.get(m[1]) + ' нельзя открыть в режиме «Таблица». Откройте документ в режиме «Дерево».'],
  [/^Items (\d+)-(\d+)$/, (m) => `Элементы ${m[1]}–${m[2]}`],
  [/^show (\d+)-(\d+)$/, (m) => `показать ${m[1]}–${m[2]}`],
  [/^show all$/, () => 'показать все'],
  [/^Show more \((.*)\)$/, (m) => `Показать полностью (${m[1]})`],
  [/^Line: (\d*)$/, (m) => 'Строка: ' + m[1]],
  [/^Column: (\d*)$/, (m) => 'Столбец: ' + m[1]],
  [/^Selection: (\d+) characters$/, (m) => 'Выделено: ' + counted(m[1], countWordsRu.chars)],
  [CONVERT_RULE, (m) => convertText(m[0]) ?? m[0]],
  [/^Boolean value (true|false)$/, (m) => 'Логическое значение ' + m[1]],
  [/^Color (.+)$/, (m) => 'Цвет ' + m[1]],
  [/^Time: (.+)$/, (m) => 'Время: ' + m[1]],
  [/^You pasted a JSON (array|object) as text$/, (m) => `Вы вставили JSON-${m[1] === 'array' ? 'массив' : 'объект'} как текст`],
  [/^Select (.+) as query language$/, (m) => 'Выбрать язык запросов ' + m[1]],
  [/^Edit nested content(.*)$/, (m) => 'Редактировать вложенное содержимое' + m[1]],
  [SORTABLE_COLUMN, (m) => m[1] + SORTABLE_COLUMN_RU],
  [/^Currently sorted in (ascending|descending) order$/, (m) => 'Сейчас отсортировано по ' + (m[1] === 'ascending' ? 'возрастанию' : 'убыванию')],
  [/^The Columns are created by sampling (\d+) items out of (\d+)\. If you're missing a column, click here to sample all of the items instead of a subset\. This is slower\.$/,
    (m) => `Столбцы определены по ${m[1]} из ${m[2]} элементов. Если какого-то столбца не хватает, нажмите здесь, чтобы просмотреть все элементы (это медленнее).`],
  [/^The JSON document is larger than (.+?), and may crash your browser when loading it in text mode\. Actual size: (.+)\.$/,
    (m) => `JSON-документ больше ${m[1]} и может привести к зависанию браузера в текстовом режиме. Фактический размер: ${m[2]}.`],
  [/^Option (.*), selected\.$/, (m) => 'Выбран вариант ' + optionName(m[1]) + '.'],
  [/^You are currently focused on option (.*)\. There are (\d+) results available\.$/,
    (m) => 'Текущий вариант: ' + optionName(m[1]) + '. Доступно вариантов: ' + m[2] + '.'],
  [/^Multiple validation issues: (.*)$/, (m) => 'Несколько ошибок проверки: ' + m[1]],
  [/^Cannot parse JSON: (.*)$/, (m) => 'Не удалось разобрать JSON: ' + translateErrorText(m[1])],
  [/^Failed to validate: (.*)$/, (m) => 'Не удалось выполнить проверку: ' + m[1]],
  [/^Error: (.*)$/, (m) => 'Ошибка: ' + translateMessage(m[1])],
  [/^SyntaxError: (.*)$/, (m) => 'Синтаксическая ошибка: ' + translateMessage(m[1])],
  [/^TypeError: (.*)$/, (m) => 'Ошибка типа: ' + translateMessage(m[1])],
  [/^(\d+) validation errors?$/, (m) => counted(m[1], countWordsRu.validationErrors)],
  [/^\(and (\d+) more errors?\)$/, (m) => '(и ещё ' + counted(m[1], countWordsRu.errors) + ')'],
  [/^(\d+) of (\d+)$/, (m) => `${m[1]} из ${m[2]}`],
]

const LATIN = /[A-Za-z]/

/**
 * The Russian of one text of a page node or attribute, with its outer white space kept; undefined
 * when the text is not one of the component's English texts.
 */
export function translateUiText(text: unknown): string | undefined {
  if (typeof text !== 'string') return undefined
  const key = text.trim().replace(/\s+/g, ' ')
  if (!key || !LATIN.test(key)) return undefined
  let result = editorTextsRu.get(key)
  if (result === undefined) {
    for (const [pattern, render] of dynamicRules) {
      const m = pattern.exec(key)
      if (m) {
        result = render(m)
        break
      }
    }
  }
  if (result === undefined && errorWords.test(key)) {
    const translated = translateErrorText(key)
    if (translated !== key) result = translated
  }
  if (result === undefined || result === key) return undefined
  const lead = /^\s*/.exec(text)?.[0] ?? ''
  const trail = /\s*$/.exec(text)?.[0] ?? ''
  return lead + result + trail
}

const QUOTED_NAME = /(«[^»]*»|“[^”]*”)/

/** Where a file path begins in a message: an absolute or explicitly relative path after a blank
 * or an opening bracket, or whatever the host's file errors name after "cannot read " and
 * "cannot write ". */
const PATH_START = /(?<=^|[\s(])(?:[A-Za-z]:[\\/]|\\\\|~?\/|\.\.?[\\/])|(?<=\bcannot (?:read|write) )\S/

/** The engine words of a text without quoted names in Russian; a path stays as written up to the
 * ": " after which the host gives its reason (its last one), or to the end of the text. */
function translateOutsidePaths(text: string): string {
  const start = PATH_START.exec(text)?.index
  if (start === undefined) return translateErrorText(text)
  const colon = text.lastIndexOf(': ')
  const end = colon > start ? colon : text.length
  return translateErrorText(text.slice(0, start)) + text.slice(start, end) + translateErrorText(text.slice(end))
}

/** A toast's message with the engine's error texts in Russian; a name in «» or “” quotes and a
 * file path stay as they are written, whatever words they hold. */
export function translateToastText(message: string): string {
  return message.split(QUOTED_NAME).map((part, i) => (i % 2 ? part : translateOutsidePaths(part))).join('')
}

/** The places inside the user's data where the component writes a text of its own. */
export type DataAreaPlace =
  | 'sortableColumn' | 'sampledColumns' | 'sortIcon' | 'booleanToggle' | 'colorPicker' | 'url'
  | 'contextMenuPointer' | 'textViewLabel' | 'unfold' | 'foldedCode' | 'showMore'

/** The component's texts at each place (the user's part of one is any text in its slot). */
const dataAreaTexts: Readonly<Record<Exclude<DataAreaPlace, 'sortableColumn'>, RegExp>> = {
  sampledColumns: /^The Columns are created by sampling \d+ items out of \d+\. /,
  sortIcon: /^Currently sorted in (ascending|descending) order$/,
  booleanToggle: /^(Click to toggle this boolean value|Boolean value (true|false))$/,
  colorPicker: /^(Click to open a color picker|Color .+)$/s,
  url: /^Ctrl\+Click or Ctrl\+Enter to open url in new window$/,
  contextMenuPointer: /^Open context menu \(Click here, right click on the selection, or use the context menu button or Ctrl\+Q\)$/,
  textViewLabel: /^JSON editor$/,
  unfold: /^unfold$/,
  foldedCode: /^folded code$/,
  showMore: /^Show more \([^)]*\)$/,
}

/**
 * The Russian of a text that the component writes at a place inside the user's data, or undefined
 * when the text is not the component's text of that place. The user's part inside it (a column's
 * name, a colour) is kept exactly as written, whatever words it holds.
 */
export function translateDataAreaText(place: DataAreaPlace, text: string): string | undefined {
  if (place === 'sortableColumn') {
    const m = SORTABLE_COLUMN.exec(text)
    return m ? m[1] + SORTABLE_COLUMN_RU : undefined
  }
  return dataAreaTexts[place].test(text.trim()) ? translateUiText(text) : undefined
}
