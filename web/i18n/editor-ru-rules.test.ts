import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { setLang } from './i18n'
import { editorTextsRu, menuTextsRu } from './editor-ru-texts'
import { parse as losslessParse } from 'lossless-json'
import { pluralRu, translateErrorText, translateMenuItem, translateMenuText, translateToastText, translateUiText } from './editor-ru-rules'

beforeEach(() => setLang('ru'))

/** The message of the error that `parse` throws for the input. */
function messageOf(parse: (text: string) => unknown, input: string): string {
  try {
    parse(input)
  } catch (err) {
    return (err as Error).message
  }
  throw new Error(`${JSON.stringify(input)} parses`)
}
afterEach(() => setLang('ru'))

describe('the tables', () => {
  it('hold 66 menu texts and 218 texts in all, every one with a Russian text that is not English', () => {
    expect(menuTextsRu.size).toBe(66)
    expect(editorTextsRu.size).toBe(218)
    for (const [english, russian] of editorTextsRu) {
      expect(russian, english).not.toBe('')
      // "null" and names such as JSON or Ctrl stay Latin; every Russian text has a Cyrillic letter.
      expect(russian, english).toMatch(/[А-Яа-яЁё]/)
    }
  })

  it('answer only their own rows, never what objects inherit', () => {
    for (const key of ['constructor', 'toString', '__proto__', 'hasOwnProperty']) {
      expect(translateUiText(key), key).toBeUndefined()
      expect(translateMenuText(key), key).toBe(key)
    }
  })
})

describe('pluralRu', () => {
  it.each([
    [0, 'many'], [1, 'one'], [2, 'few'], [4, 'few'], [5, 'many'], [11, 'many'], [12, 'many'], [14, 'many'], [19, 'many'],
    [21, 'one'], [22, 'few'], [25, 'many'], [101, 'one'], [104, 'few'], [111, 'many'], [112, 'many'], [-1, 'one'], [-3, 'few'],
  ])('%i takes %s', (n, form) => {
    expect(pluralRu(n, 'one', 'few', 'many')).toBe(form)
  })
})

describe('menu texts', () => {
  it.each([
    ['Expand all', 'Развернуть всё'],
    ['Switch to table mode (current mode: tree)', 'Режим «Таблица» (сейчас: дерево)'],
    ['Switch to text mode (current mode: Unknown)', 'Режим «Текст» (сейчас: unknown)'],
    ['Convert to: structure like the first item in the array', 'Преобразовать в: структура как у первого элемента массива'],
    ['Insert: value', 'Вставить: значение'],
    ['Convert to: banana', 'Convert to: banana'],
    ['Something new', 'Something new'],
  ])('%j reads %j', (english, russian) => {
    expect(translateMenuText(english)).toBe(russian)
  })

  it('leave values that are not texts, and everything in English', () => {
    expect(translateMenuText(5)).toBe(5)
    expect(translateMenuText(undefined)).toBeUndefined()
    setLang('en')
    expect(translateMenuText('Expand all')).toBe('Expand all')
  })

  it('translate a copy of a menu item with its main button and items, and never the item itself', () => {
    const onClick = () => {}
    const item = Object.freeze({
      type: 'dropdown-button',
      main: Object.freeze({ type: 'button', text: 'Copy', title: 'Copy (Ctrl+C)', onClick }),
      items: Object.freeze([Object.freeze({ type: 'button', text: 'Copy formatted', title: 'Copy selected contents, formatted with indentation (Ctrl+C)' }), 'separator']),
    })
    const before = JSON.stringify(item)
    const copy = translateMenuItem(item)
    expect(JSON.stringify(item)).toBe(before)
    expect(copy).toEqual({
      type: 'dropdown-button',
      main: { type: 'button', text: 'Копировать', title: 'Копировать (Ctrl+C)', onClick },
      items: [{ type: 'button', text: 'Копировать с отступами', title: 'Копировать с отступами (Ctrl+C)' }, 'separator'],
    })
    expect(copy.main.onClick).toBe(onClick)
    expect(translateMenuItem(null)).toBeNull()
    expect(translateMenuItem('separator')).toBe('separator')
  })
})

describe('page texts', () => {
  it.each([
    // One case a rule, in the rules' order.
    ['3 items', '3 элемента'],
    ['(1 item)', '(1 элемент)'],
    ['5 props', '5 свойств'],
    ['A string cannot be opened in table mode. You can open the document in tree mode instead.',
      'Строку нельзя открыть в режиме «Таблица». Откройте документ в режиме «Дерево».'],
    ['Items 100-199', 'Элементы 100–199'],
    ['show 100-199', 'показать 100–199'],
    ['show all', 'показать все'],
    ['Show more (12 KB)', 'Показать полностью (12 KB)'],
    ['Line: 3', 'Строка: 3'],
    ['Column: 12', 'Столбец: 12'],
    ['Selection: 22 characters', 'Выделено: 22 символа'],
    ['Insert: array', 'Вставить: массив'],
    ['Boolean value false', 'Логическое значение false'],
    ['Color #ff0000', 'Цвет #ff0000'],
    ['Time: 2024-01-01T00:00:00.000Z', 'Время: 2024-01-01T00:00:00.000Z'],
    ['You pasted a JSON object as text', 'Вы вставили JSON-объект как текст'],
    ['Select JMESPath as query language', 'Выбрать язык запросов JMESPath'],
    ['Edit nested content (2)', 'Редактировать вложенное содержимое (2)'],
    ['name (Click to sort the data by this column)', 'name (нажмите, чтобы отсортировать по этому столбцу)'],
    ['Currently sorted in descending order', 'Сейчас отсортировано по убыванию'],
    ["The Columns are created by sampling 100 items out of 5000. If you're missing a column, click here to sample all of the items instead of a subset. This is slower.",
      'Столбцы определены по 100 из 5000 элементов. Если какого-то столбца не хватает, нажмите здесь, чтобы просмотреть все элементы (это медленнее).'],
    ['The JSON document is larger than 10 MB, and may crash your browser when loading it in text mode. Actual size: 12 MB.',
      'JSON-документ больше 10 MB и может привести к зависанию браузера в текстовом режиме. Фактический размер: 12 MB.'],
    ['Option ascending, selected.', 'Выбран вариант по возрастанию.'],
    ['You are currently focused on option name. There are 3 results available.', 'Текущий вариант: name. Доступно вариантов: 3.'],
    ['Multiple validation issues: a, b', 'Несколько ошибок проверки: a, b'],
    ['Cannot parse JSON: Unexpected end of JSON input', 'Не удалось разобрать JSON: Неожиданный конец JSON'],
    ['Failed to validate: boom', 'Не удалось выполнить проверку: boom'],
    ['Error: Unexpected token', 'Ошибка: Неожиданный символ'],
    ['2 of 7', '2 из 7'],
    ['Error: Sorting is not supported by JSONPath. Please clear the sorting fields', 'Ошибка: JSONPath не поддерживает сортировку. Очистите поля сортировки'],
    ['SyntaxError: Value expected (pos: 14)', 'Синтаксическая ошибка: Ожидается значение (позиция 14)'],
    ['TypeError: Array expected', 'Ошибка типа: Ожидается массив'],
    ['5 validation errors', '5 ошибок проверки'], ['2 validation errors', '2 ошибки проверки'], ['21 validation errors', '21 ошибка проверки'],
    ['(and 3 more errors)', '(и ещё 3 ошибки)'],
    ['(item root)', '(элемент целиком)'],
    ['Go to line:', 'Перейти к строке:'],
    ['Tip: you can open this context menu via right-click or with Ctrl+Q', 'Подсказка: контекстное меню открывается правым кликом или сочетанием Ctrl+Q'],
    ['Type a color name or hex value', 'Введите название цвета или его шестнадцатеричный код'],
    // Counts, exact rows and white space.
    ['11 items', '11 элементов'], ['21 items', '21 элемент'], ['104 items', '104 элемента'], ['112 items', '112 элементов'],
    ['0 items', '0 элементов'], ['2 props', '2 свойства'],
    ['  Expand   all ', '  Развернуть всё '],
    ['Ok', 'ОК'],
    ['JSON value expected but reached end of input at position 0', 'Ожидается JSON-значение, а данные закончились в позиции 0'],
  ])('%j reads %j', (english, russian) => {
    expect(translateUiText(english)).toBe(russian)
  })

  it.each([['   '], ['123'], ['ОК'], ['значения'], ['{}'], ['Something new'], [42]])('leave %j alone', (text) => {
    expect(translateUiText(text)).toBeUndefined()
  })

  it('leave their own Russian alone, so the watcher never writes twice', () => {
    for (const russian of editorTextsRu.values()) expect(translateUiText(russian), russian).toBeUndefined()
  })
})

describe('error messages', () => {
  it.each([
    ["Expected property name or '}' in JSON at position 1 (line 1 column 2)", "Ожидается имя свойства или '}' в JSON в позиции 1 (строка 1, столбец 2)"],
    ["Expected ':' after property name in JSON at position 7 (line 1 column 8)", "Ожидается ':' после имени свойства в JSON в позиции 7 (строка 1, столбец 8)"],
    ['Unexpected end of JSON input', 'Неожиданный конец JSON'],
    [`Unexpected token 'x', "xyz" is not valid JSON`, `Неожиданный символ 'x', "xyz" — некорректный JSON`],
    ["Quoted object key or end of object '}' expected at line 2 column 3", "Ожидается ключ в кавычках или конец объекта '}' в строке 2, столбце 3"],
    ["Duplicate key 'a' encountered at position 9", "Повторяющийся ключ 'a' в позиции 9"],
    ['Неожиданный конец JSON', 'Неожиданный конец JSON'],
    ['Saved data.json', 'Saved data.json'],
    // What a rule wrote, and the user's text it quotes, is not read again by the rules after it.
    [`Unexpected token 'x', "at position 3" is not valid JSON`, `Неожиданный символ 'x', "at position 3" — некорректный JSON`],
    ["Unexpected part 'Value expected' (pos: 4)", "Лишняя часть запроса 'Value expected' (позиция 4)"],
  ])('%j reads %j', (english, russian) => {
    expect(translateErrorText(english)).toBe(russian)
  })

  // Every form in which the lossless parser joins its messages, as it gives them for these inputs.
  it.each([
    ['{"a":1,}', "Ожидается ключ в кавычках, а найдено '}' в позиции 7"],
    ['{"a" 1}', "Ожидается двоеточие после имени свойства, а найдено '1' в позиции 5"],
    ['[1 2', "Ожидается запятая после значения, а найдено '2' в позиции 3"],
    ['[', "Ожидается элемент массива или конец массива ']', а данные закончились в позиции 1"],
    ['{', "Ожидается ключ в кавычках или конец объекта '}', а данные закончились в позиции 1"],
    ['{"a":}', "Ожидается значение после ':' в позиции 5"],
    ['[1,]', "Ожидается элемент массива, а найдено ']' в позиции 3"],
    ['01', "Ожидается конец данных, а найдено '1' в позиции 1"],
    ['1.', "Некорректное число '1.', ожидается цифра, а данные закончились в позиции 2"],
    ['"abc', `Ожидается конец строки '"', а данные закончились в позиции 4`],
    ['"\\x"', "Недопустимая escape-последовательность '\\x' в позиции 1"],
    ['', 'Ожидается JSON-значение, а данные закончились в позиции 0'],
    ['tru', "Ожидается JSON-значение, а найдено 't' в позиции 0"],
    ['{"a":1,"a":2}', "Повторяющийся ключ 'a' в позиции 8"],
  ])('lossless: %j reads %j', (input, russian) => {
    expect(translateErrorText(messageOf(losslessParse, input))).toBe(russian)
  })

  // The messages of the page engine's JSON.parse in Chromium (V8), beside the inputs that give them.
  it.each([
    ['{"a" 1}', "Ожидается ':' после имени свойства в JSON в позиции 5"],
    ['[-]', 'Нет числа после знака минус в JSON в позиции 2'],
    ['[1.]', 'Нет цифр после десятичной точки в JSON в позиции 3'],
    ['[1e]', 'Нет цифр в показателе степени в JSON в позиции 3'],
    ['"\\x"', 'Недопустимая escape-последовательность в JSON в позиции 2'],
    ['"\\u12"', 'Недопустимая Unicode-последовательность в JSON в позиции 5'],
    ['"abc', 'Незакрытая строка в JSON в позиции 4'],
    ['[1 2]', "Ожидается ',' или ']' после элемента массива в JSON в позиции 3"],
    ['1 2', 'Лишние символы после JSON в позиции 2'],
    ['{"a":1,}', 'Ожидается имя свойства в двойных кавычках в JSON в позиции 7'],
  ])('V8: %j reads %j', (input, russian) => {
    expect(translateErrorText(messageOf(JSON.parse, input))).toBe(russian)
  })

  // The messages of JavaScriptCore's JSON.parse, as WebKitGTK 4.1 gives them, beside the inputs that give them.
  it.each([
    ['[1,]', 'Unexpected comma at the end of array expression', 'Лишняя запятая в конце массива'],
    ['{"a":1,}', 'Property name must be a string literal', 'Имя свойства должно быть строкой в кавычках'],
    ['{"a" 1}', "Expected ':' before value in object property definition", "Ожидается ':' перед значением свойства объекта"],
    ['{a:1}', "Expected '}'", "Ожидается '}'"],
    ['[1 2]', "Expected ']'", "Ожидается ']'"],
    ['', 'Unexpected EOF', 'Неожиданный конец данных'],
    ['tru', 'Unexpected identifier "tru"', 'Неожиданный идентификатор "tru"'],
    ['"abc', 'Unterminated string', 'Незакрытая строка'],
    ['"\\x"', 'Invalid escape character x', 'Недопустимая escape-последовательность x'],
    ['"\\u12"', '\\u must be followed by 4 hex digits', 'после \\u должны идти 4 шестнадцатеричные цифры'],
    ['"\\uZZZZ"', '"\\uZZZZ" is not a valid unicode escape', '"\\uZZZZ" — недопустимая Unicode-последовательность'],
    ['1.', 'Invalid digits after decimal point', 'Некорректные цифры после десятичной точки'],
    ['1e', "Exponent symbols should be followed by an optional '+' or '-' and then by at least one number",
      "После символа степени ожидается необязательный '+' или '-' и хотя бы одна цифра"],
    ['-', 'Invalid number', 'Некорректное число'],
    ['[1]]', 'Unable to parse JSON string', 'Не удалось разобрать строку JSON'],
    ['[,1]', "Unexpected token ','", "Неожиданный символ ','"],
    ['#', "Unrecognized token '#'", "Нераспознанный символ '#'"],
  ])('WebKit: %j gives %j, which reads %j', (_input, english, russian) => {
    expect(translateErrorText('JSON Parse error: ' + english)).toBe('Ошибка разбора JSON: ' + russian)
    expect(translateUiText('Cannot parse JSON: JSON Parse error: ' + english)).toBe('Не удалось разобрать JSON: Ошибка разбора JSON: ' + russian)
  })

  it.each([
    ['cannot read /nonexistent-dir/Unexpected token at position 5.json: No such file or directory (os error 2)'],
    ['cannot read data/Unexpected token.json: not a regular file'],
    ['cannot write C:\\Users\\Unexpected end of JSON input.json: Permission denied (os error 13)'],
    ['cannot read /tmp/Color red: No such file or directory (os error 2)'],
  ])('in a toast, leave a file path as it is: %j', (message) => {
    expect(translateToastText(message)).toBe(message)
  })

  it('in a toast, translate the engine words around a path', () => {
    expect(translateToastText('Документ содержит ошибку синтаксиса: Unexpected end of JSON input (/a/Unexpected token.json)'))
      .toBe('Документ содержит ошибку синтаксиса: Неожиданный конец JSON (/a/Unexpected token.json)')
  })

  it('in a toast, leave a quoted name as it is', () => {
    expect(translateToastText('«Unexpected token.json» — Unexpected end of JSON input'))
      .toBe('«Unexpected token.json» — Неожиданный конец JSON')
    expect(translateToastText('Документ содержит ошибку синтаксиса: Unexpected token')).toBe('Документ содержит ошибку синтаксиса: Неожиданный символ')
  })
})
