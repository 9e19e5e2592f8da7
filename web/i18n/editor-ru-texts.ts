/**
 * The editor component's English texts with their Russian, as the component writes them, and the
 * patterns for the texts that carry numbers, names or engine messages. Data only: the rules that
 * use it are in `editor-ru-rules.ts`, the page watcher in `editor-ru-watch.ts`.
 */

/** The exact texts of the component's menus, English to Russian. */
export const menuTextsRu: ReadonlyMap<string, string> = new Map([
  ['text', 'Текст'],
  ['tree', 'Дерево'],
  ['table', 'Таблица'],
  ['Expand all', 'Развернуть всё'],
  ['Collapse all', 'Свернуть всё'],
  ['Search (Ctrl+F)', 'Поиск и замена (Ctrl+F, Ctrl+H)'],
  ['Undo (Ctrl+Z)', 'Отменить (Ctrl+Z)'],
  ['Redo (Ctrl+Shift+Z)', 'Повторить (Ctrl+Shift+Z)'],
  ['Sort', 'Сортировать'],
  ['Sort array or object contents', 'Сортировать массив или объект'],
  ['Transform', 'Преобразовать'],
  ['Transform contents (filter, sort, project)', 'Преобразовать: фильтр, сортировка, выбор полей'],
  ['Transform array or object contents (filter, sort, project)', 'Преобразовать массив или объект: фильтр, сортировка, выбор полей'],
  ['Format JSON: add proper indentation and new lines (Ctrl+I)', 'Форматировать: отступы и переносы строк (Ctrl+I)'],
  ['Format', 'Форматировать'],
  ['Auto repair', 'Исправить'],
  ['Automatically repair JSON', 'Исправить JSON автоматически'],
  ['Edit', 'Изменить'],
  ['Edit key', 'Ключ'],
  ['Edit value', 'Значение'],
  ['Edit array', 'Изменить массив'],
  ['Edit object', 'Изменить объект'],
  ['Edit row', 'Изменить строку'],
  ['Edit the current row', 'Изменить текущую строку'],
  ['Edit the key (Double-click on the key)', 'Изменить ключ (двойной клик по ключу)'],
  ['Edit the value (Double-click on the value)', 'Изменить значение (двойной клик по значению)'],
  ['Enforce string', 'Всегда строка'],
  ['Cut', 'Вырезать'],
  ['Copy', 'Копировать'],
  ['Paste', 'Вставить'],
  ['Cut formatted', 'Вырезать с отступами'],
  ['Cut compacted', 'Вырезать компактно'],
  ['Copy formatted', 'Копировать с отступами'],
  ['Copy compacted', 'Копировать компактно'],
  ['Cut selected contents, formatted with indentation (Ctrl+X)', 'Вырезать с отступами (Ctrl+X)'],
  ['Cut selected contents, without indentation (Ctrl+Shift+X)', 'Вырезать компактно (Ctrl+Shift+X)'],
  ['Copy selected contents, formatted with indentation (Ctrl+C)', 'Копировать с отступами (Ctrl+C)'],
  ['Copy selected contents, without indentation (Ctrl+Shift+C)', 'Копировать компактно (Ctrl+Shift+C)'],
  ['Copy (Ctrl+C)', 'Копировать (Ctrl+C)'],
  ['Paste clipboard contents (Ctrl+V)', 'Вставить из буфера обмена (Ctrl+V)'],
  ['Remove', 'Удалить'],
  ['Remove selected contents (Delete)', 'Удалить выделенное (Delete)'],
  ['Duplicate', 'Дублировать'],
  ['Duplicate selected contents (Ctrl+D)', 'Дублировать выделенное (Ctrl+D)'],
  ['Extract', 'Извлечь'],
  ['Extract selected contents', 'Заменить документ выделенным узлом'],
  ['Insert before', 'Вставить перед'],
  ['Insert after', 'Вставить после'],
  ['Select area before current entry to insert or paste contents', 'Позиция перед текущим элементом для вставки'],
  ['Select area after current entry to insert or paste contents', 'Позиция после текущего элемента для вставки'],
  ['Value', 'Значение'],
  ['Object', 'Объект'],
  ['Array', 'Массив'],
  ['Structure', 'Структура'],
  ['Table cell:', 'Ячейка:'],
  ['Table row:', 'Строка:'],
  ['Duplicate row', 'Дублировать строку'],
  ['Duplicate the current row (Ctrl+D)', 'Дублировать текущую строку (Ctrl+D)'],
  ['Remove row', 'Удалить строку'],
  ['Remove current row', 'Удалить текущую строку'],
  ['Insert a row before the current row', 'Вставить строку перед текущей'],
  ['Insert a row after the current row', 'Вставить строку после текущей'],
  ['Open context menu (Click here, right click on the selection, or use the context menu button or Ctrl+Q)',
    'Контекстное меню (правый клик по выделению или Ctrl+Q)'],
  ['Compact JSON: remove all white spacing and new lines (Ctrl+Shift+I)', 'Компактно: убрать пробелы и переносы строк (Ctrl+Shift+I)'],
  ['Convert to:', 'Преобразовать в:'],
  ['Insert:', 'Вставить:'],
])

/** The rest of the component's exact texts; `editorTextsRu` holds these and the menu texts. */
const furtherTextsRu: ReadonlyArray<readonly [string, string]> = [
  ['Ok', 'ОК'],
  ['OK', 'ОК'],
  ['Cancel', 'Отмена'],
  ['Apply', 'Применить'],
  ['Close', 'Закрыть'],
  ['Back', 'Назад'],
  ['Replace', 'Заменить'],
  ['Find', 'Найти'],
  ['All', 'Все'],
  ['Main menu', 'Главное меню'],
  ['JSON editor', 'Редактор JSON'],
  ['Navigation bar', 'Панель навигации'],
  ['Toggle full screen', 'Во весь экран'],
  ['loading...', 'загрузка…'],
  ['Copied!', 'Скопировано!'],
  ['Enter text to search', 'Текст для поиска'],
  ['Enter replacement text', 'Текст для замены'],
  ['Go to next search result (Enter)', 'Следующее совпадение (Enter)'],
  ['Go to previous search result (Shift+Enter)', 'Предыдущее совпадение (Shift+Enter)'],
  ['Close search box (Esc)', 'Закрыть поиск (Esc)'],
  ['Replace current occurrence (Ctrl+Enter)', 'Заменить текущее совпадение (Ctrl+Enter)'],
  ['Replace all occurrences', 'Заменить все совпадения'],
  ['Toggle visibility of replace options (Ctrl+H)', 'Показать или скрыть замену (Ctrl+H)'],
  ['Search', 'Поиск'],
  ['Expand or collapse this array (Ctrl+Click to expand/collapse recursively)', 'Развернуть или свернуть массив (Ctrl+клик — со всеми вложенными)'],
  ['Expand or collapse this object (Ctrl+Click to expand/collapse recursively)', 'Развернуть или свернуть объект (Ctrl+клик — со всеми вложенными)'],
  ['Click to toggle this boolean value', 'Нажмите, чтобы переключить логическое значение'],
  ['Click to open a color picker', 'Нажмите, чтобы выбрать цвет'],
  ['Ctrl+Click or Ctrl+Enter to open url in new window', 'Ctrl+клик или Ctrl+Enter — открыть ссылку в новом окне'],
  ['Empty document', 'Пустой документ'],
  ['Create object', 'Создать объект'],
  ['Create array', 'Создать массив'],
  ["Create an empty JSON object (press '{')", "Создать пустой JSON-объект (клавиша '{')"],
  ["Create an empty JSON array (press '[')", "Создать пустой JSON-массив (клавиша '[')"],
  ['You can paste clipboard data using', 'Вставьте данные из буфера обмена сочетанием'],
  [', or use the following options:', ' или выберите вариант:'],
  ['Edit the selected path', 'Изменить выбранный путь'],
  ['Cancel editing the selected path', 'Отменить изменение пути'],
  ['Copy selected path to the clipboard', 'Копировать путь в буфер обмена'],
  ['Path does not exist in current document', 'Такого пути нет в документе'],
  ['Collapse validation errors', 'Свернуть ошибки проверки'],
  ['Expand validation errors', 'Развернуть ошибки проверки'],
  ['Collapsing', 'Сворачивание'],
  ['Cancel folding', 'Отменить сворачивание'],
  ['The loaded JSON document was invalid but is successfully repaired.', 'Загруженный JSON-документ содержал ошибки, но был успешно исправлен.'],
  ['The loaded JSON document is invalid and could not be repaired automatically.', 'Загруженный JSON-документ содержит ошибки, исправить их автоматически не удалось.'],
  ['Accept the repaired document', 'Принять исправленный документ'],
  ['Repair manually instead', 'Исправить вручную'],
  ['Repair manually', 'Исправить вручную'],
  ['Leave the document unchanged and repair it manually instead', 'Оставить документ как есть и исправить вручную'],
  ['Show me', 'Показать'],
  ['Move to the parse error location', 'Перейти к месту ошибки'],
  ['Scroll to the error location', 'Прокрутить к месту ошибки'],
  ['Do you want to format the JSON?', 'Отформатировать JSON?'],
  ['No thanks', 'Нет, спасибо'],
  ['Close this message', 'Закрыть сообщение'],
  ['Multiline text was pasted as array', 'Многострочный текст вставлен как массив'],
  ['Paste as string instead', 'Вставить как строку'],
  ['Leave as is', 'Оставить как есть'],
  ['Keep the pasted array', 'Оставить вставленный массив'],
  ['Paste the clipboard data as a single string value instead of an array', 'Вставить данные из буфера обмена одной строкой, а не массивом'],
  ['Paste as JSON instead', 'Вставить как JSON'],
  ['Replace the value with the pasted JSON', 'Заменить значение вставленным JSON'],
  ['Paste the text as JSON instead of a single value', 'Вставить текст как JSON, а не одним значением'],
  ['Keep the JSON embedded in the value', 'Оставить JSON внутри значения'],
  ['Keep the pasted content as a single value', 'Оставить вставленное одним значением'],
  ['JSON is valid now and can be parsed.', 'Теперь JSON корректен и может быть разобран.'],
  ['Validation turned off: the document is too large', 'Проверка отключена: документ слишком большой'],
  ['Open anyway', 'Всё равно открыть'],
  ['Open in tree mode', 'Открыть в режиме «Дерево»'],
  ['Open the document in text mode. This may freeze or crash your browser.', 'Открыть документ в текстовом режиме. Браузер может зависнуть.'],
  ['Open the document in tree mode. Tree mode can handle large documents.', 'Открыть документ в режиме «Дерево» — он справляется с большими документами.'],
  ['Cancel opening this large document.', 'Не открывать этот большой документ.'],
  ['Apply fixed JSON', 'Применить исправленный JSON'],
  ['Cancel repair', 'Отменить исправление'],
  ['Repair invalid JSON, then click apply', 'Исправьте ошибки в JSON и нажмите «Применить»'],
  ['Contains invalid data', 'Содержит некорректные данные'],
  ['Unknown error', 'Неизвестная ошибка'],
  ['Copy failed.', 'Не удалось скопировать.'],
  ['Copying and pasting', 'Копирование и вставка'],
  ['Clipboard permission is disabled by your browser. You can use:', 'Браузер не разрешает доступ к буферу обмена. Используйте сочетания:'],
  ['for copy', '— копировать'],
  ['for cut', '— вырезать'],
  ['for paste', '— вставить'],
  ['An empty document', 'Пустой документ'],
  ['An empty array', 'Пустой массив'],
  ['An object', 'Объект'],
  ['An empty document cannot be opened in table mode. You can go to tree mode instead, or paste a JSON Array using',
    'Пустой документ нельзя открыть в режиме «Таблица». Перейдите в режим «Дерево» или вставьте JSON-массив сочетанием'],
  ['An object cannot be opened in table mode. You can open a nested array instead, or open the document in tree mode.',
    'Объект нельзя открыть в режиме «Таблица». Откройте вложенный массив или документ в режиме «Дерево».'],
  ['An object cannot be opened in table mode. You can open the document in tree mode instead.',
    'Объект нельзя открыть в режиме «Таблица». Откройте документ в режиме «Дерево».'],
  ['Object with nested arrays', 'Объект с вложенными массивами'],
  ['A number', 'Число'],
  ['A string', 'Строка'],
  ['A boolean', 'Логическое значение'],
  ['A null', 'Значение null'],
  ['A unknown', 'Неизвестное значение'],
  ['An empty array cannot be opened in table mode. You can open the document in tree mode instead.',
    'Пустой массив нельзя открыть в режиме «Таблица». Откройте документ в режиме «Дерево».'],
  ['Switch to tree mode', 'Перейти в режим «Дерево»'],
  ['Sort array items', 'Сортировка элементов массива'],
  ['Sort object keys', 'Сортировка ключей объекта'],
  ['Path', 'Путь'],
  ['Property', 'Свойство'],
  ['Direction', 'Направление'],
  ['ascending', 'по возрастанию'],
  ['descending', 'по убыванию'],
  ['Selected path', 'Выбранный путь'],
  ['(document root)', '(корень документа)'],
  ['document root', 'корень документа'],
  ['Please select', 'Выберите…'],
  ['No options', 'Нет вариантов'],
  ['Contents', 'Содержимое'],
  ['Language', 'Язык'],
  ['Query', 'Запрос'],
  ['Wizard', 'Мастер'],
  ['Filter', 'Фильтр'],
  ['Pick', 'Выбрать поля'],
  ['Preview', 'Результат'],
  ['Original', 'Исходные данные'],
  ['Select a query language', 'Выберите язык запросов'],
  ['(Only available for arrays, not for objects)', '(только для массивов, не для объектов)'],
  ['Insert or paste contents, enter [ insert a new array, enter { to insert a new object, or start typing to insert a new value',
    'Вставка: нажмите [ — новый массив, { — новый объект, или начните вводить новое значение'],
  ['Cannot sort: no array or object', 'Нельзя отсортировать: это не массив и не объект'],
  ['Cannot sort: no property selected by which to sort the array', 'Нельзя отсортировать: не выбрано свойство, по которому сортировать массив'],
  ['Sorting is not supported by JSONPath. Please clear the sorting fields', 'JSONPath не поддерживает сортировку. Очистите поля сортировки'],
  ['Picking multiple fields is not supported by JSONPath. Please select only one field', 'JSONPath не поддерживает выбор нескольких полей. Выберите одно поле'],
  ['Select is focused, type to refine list, press down to open the menu.', 'Список в фокусе: введите текст для фильтрации или нажмите «вниз», чтобы открыть.'],
  // The text view's own texts: search panel, go-to-line field, folding, diagnostics, announcements.
  ['next', 'следующее'],
  ['previous', 'предыдущее'],
  ['all', 'все'],
  ['match case', 'учитывать регистр'],
  ['regexp', 'рег. выражение'],
  ['by word', 'слово целиком'],
  ['replace', 'заменить'],
  ['replace all', 'заменить все'],
  ['close', 'закрыть'],
  ['Go to line', 'Перейти к строке'],
  ['go', 'перейти'],
  ['Fold line', 'Свернуть строку'],
  ['Unfold line', 'Развернуть строку'],
  ['folded code', 'свёрнутый код'],
  ['unfold', 'развернуть'],
  ['Diagnostics', 'Диагностика'],
  ['No diagnostics', 'Замечаний нет'],
  ['Selection deleted', 'Выделенное удалено'],
  ['on line', 'в строке'],
  ['current match', 'текущее совпадение'],
]

/** Tooltips of the pinned component version that the texts above do not cover. */
const tooltipsRu: ReadonlyArray<readonly [string, string]> = [
  ['Enforce keeping the value as string when it contains a numeric value', 'Оставлять значение строкой, даже если в нём число'],
  ['Open the document in "code" mode and repair it manually', 'Открыть документ в текстовом режиме и исправить вручную'],
]

/** Every exact text of the component, English to Russian: the menu texts and the rest. */
export const editorTextsRu: ReadonlyMap<string, string> = new Map([...menuTextsRu, ...furtherTextsRu, ...tooltipsRu])

/** The English beginnings of the mode buttons' titles and their Russian beginnings. */
export const modeSwitchPrefixes: ReadonlyArray<readonly [string, string]> = [
  ['Switch to text mode (current mode: ', 'Режим «Текст» (сейчас: '],
  ['Switch to tree mode (current mode: ', 'Режим «Дерево» (сейчас: '],
  ['Switch to table mode (current mode: ', 'Режим «Таблица» (сейчас: '],
]

/** The type words after "Convert to:" and "Insert:". */
export const convertTypeWordsRu: ReadonlyMap<string, string> = new Map([
  ['array', 'массив'],
  ['object', 'объект'],
  ['value', 'значение'],
  ['structure like the first item in the array', 'структура как у первого элемента массива'],
])

/** Counted words of `pluralRu`: one, few, many. */
export const countWordsRu = {
  items: ['элемент', 'элемента', 'элементов'],
  props: ['свойство', 'свойства', 'свойств'],
  chars: ['символ', 'символа', 'символов'],
} as const

/** The subjects of "… cannot be opened in table mode", by the component's type word. */
export const tableRefusalSubjectsRu: ReadonlyMap<string, string> = new Map([
  ['number', 'Число'],
  ['string', 'Строку'],
  ['boolean', 'Логическое значение'],
  ['null', 'Значение null'],
  ['unknown', 'Такое значение'],
  ['empty array', 'Пустой массив'],
  ['object', 'Объект'],
])

/** The English messages of the JSON parsers and of the repair, in their order: a rule for a
 * longer message comes before a rule for a piece of it. Each replaces every occurrence. */
export const errorRules: ReadonlyArray<readonly [RegExp, string]> = [
  [/Comma ',' expected after value/g, 'Ожидается запятая после значения'],
  [/Colon ':' expected after property name/g, 'Ожидается двоеточие после имени свойства'],
  [/JSON value expected/g, 'Ожидается JSON-значение'],
  [/Array item expected/g, 'Ожидается элемент массива'],
  [/Expected end of input/g, 'Ожидается конец данных'],
  [/Invalid number '([^']*)', expecting a digit/g, "Некорректное число '$1', ожидается цифра"],
  [/End of string '"' expected/g, `Ожидается конец строки '"'`],
  [/Quoted object key or end of object '}' expected/g, "Ожидается ключ в кавычках или конец объекта '}'"],
  [/Quoted object key expected/g, 'Ожидается ключ в кавычках'],
  [/Array item or end of array '\]' expected/g, "Ожидается элемент массива или конец массива ']'"],
  [/Duplicate key '([^']*)' encountered/g, "Повторяющийся ключ '$1'"],
  [/Invalid character '([^']*)'/g, "Недопустимый символ '$1'"],
  [/Invalid escape character '([^']*)'/g, "Недопустимая escape-последовательность '$1'"],
  [/Invalid unicode character '([^']*)'/g, "Недопустимый Unicode-символ '$1'"],
  [/Object value expected after ':'/g, "Ожидается значение после ':'"],
  [/but got '(.)'/g, "найдено '$1'"],
  [/but reached end of input/g, 'а данные закончились'],
  [/at line (\d+) column (\d+)/g, 'в строке $1, столбце $2'],
  [/at position (\d+)/g, 'в позиции $1'],
  [/\(line (\d+) column (\d+)\)/g, '(строка $1, столбец $2)'],
  [/Unexpected end of JSON input/g, 'Неожиданный конец JSON'],
  [/Unexpected token '(.)', ("[^"]*"|.*?) is not valid JSON/g, "Неожиданный символ '$1', $2 — некорректный JSON"],
  [/Unexpected token/g, 'Неожиданный символ'],
  [/Expected property name or '}' in JSON/g, "Ожидается имя свойства или '}' в JSON"],
  [/Expected ',' or '}' after property value in JSON/g, "Ожидается ',' или '}' после значения свойства в JSON"],
  [/Expected ',' or '\]' after array element in JSON/g, "Ожидается ',' или ']' после элемента массива в JSON"],
  [/Unterminated string in JSON/g, 'Незакрытая строка в JSON'],
  [/Bad control character in string literal in JSON/g, 'Недопустимый управляющий символ в строке JSON'],
  [/Unexpected non-whitespace character after JSON/g, 'Лишние символы после JSON'],
  [/Expected double-quoted property name in JSON/g, 'Ожидается имя свойства в двойных кавычках в JSON'],
  [/Failed to parse partial JSON/g, 'Не удалось разобрать фрагмент JSON'],
  [/Failed to repair partial JSON/g, 'Не удалось исправить фрагмент JSON'],
]

/** A page text that holds a match is taken for an error message. */
export const errorWords = /expected|but got|but reached|at line \d+ column|at position \d+|Unexpected|Unterminated|Bad control|Duplicate key|Invalid (character|escape|unicode|number)/

/** The areas whose texts are the user's data or code, left alone by the page watcher. */
export const skipSelector = [
  '.cm-content', '.cm-gutter.cm-lineNumbers', '.jse-key', '.jse-value', '.jse-navigation-bar-path',
  '.jse-navigation-bar-button', '.jse-navigation-bar-dropdown', '.jse-column-header', '.jse-table-cell',
  '.jse-validation-error-path', '.jse-json-preview', 'pre', 'code', 'textarea', 'kbd', '.doc-name', '.svelte-select .selected-item',
  '.svelte-select .list-item', '[data-no-i18n]',
].join(', ')

/** Words translated inside the select widget although it lies in a skip area. */
export const selectWords: ReadonlySet<string> = new Set(['ascending', 'descending', 'No options', 'Please select', 'loading...'])

/** The attributes the page watcher translates, in this order. */
export const watchedAttributes = ['title', 'aria-label', 'placeholder'] as const

/** An element belongs to the component when it or an element around it matches this. */
export const componentSelector = '[class*="jse-"], [class*="cm-"], .svelte-select'

const LINK = 'target="_blank" rel="noopener noreferrer"'

/** The Russian descriptions of the component's query languages, by id: one HTML paragraph each. */
export const queryDescriptionsRu: ReadonlyMap<string, string> = new Map([
  ['jsonquery', `<p>Введите функцию <a href="https://jsonquerylang.org" ${LINK}>JSON Query</a> для фильтрации, сортировки или `
    + 'преобразования данных. Можно использовать функции <code>get</code>, <code>filter</code>, <code>sort</code>, '
    + '<code>pick</code>, <code>groupBy</code>, <code>uniq</code> и другие. Пример запроса: <code>filter(.age >= 18)</code></p>'],
  ['jmespath', `<p>Введите запрос <a href="https://jmespath.org" ${LINK}>JMESPath</a> для фильтрации, сортировки или `
    + `преобразования JSON-данных. Изучить JMESPath можно в <a href="https://jmespath.org/tutorial.html" ${LINK}>интерактивном учебнике</a>.</p>`],
  ['jsonpath', `<p>Введите выражение <a href="https://github.com/JSONPath-Plus/JSONPath" ${LINK}><code>JSONPath</code></a> `
    + 'для фильтрации, сортировки или преобразования данных.</p>'],
])
