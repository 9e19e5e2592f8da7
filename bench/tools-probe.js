// The in-page half of the tools benchmark, shared by the browser's driver (bench/tools.mjs) and the
// host's (bench/host-start/tools.py): evaluated in a ready page, it defines `window.__toolBench`,
// whose `row(name)` prepares the state a row starts from (untimed, then settled), does what the
// user does (a key, a click), and answers the time from then until the first frame that shows the
// result, the longest task in that time and in the next 1.5 s (the autosave that follows an edit),
// and JSON.parse of the same text in the same page (the median of five).
//
// A row acts on the shown tab, which the driver has opened; the compare rows and the small tabs
// make their own documents. Nothing here waits a fixed time for a state: it waits for the state
// (a frame at a time), except the trailing window, which is a measurement.
(() => {
  if (window.__toolBench) return
  const PARSES = 5
  const AFTER_MS = 1500
  const STATE_TIMEOUT_MS = 600_000
  const TEXT_VIEW_BOUND = 10 * 1024 * 1024

  const supported = PerformanceObserver.supportedEntryTypes || []
  const tasks = []
  const gaps = []
  if (supported.includes('longtask')) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tasks.push([e.startTime, e.duration])
    }).observe({ type: 'longtask', buffered: true })
  }
  let last = performance.now()
  const tick = (now) => {
    gaps.push([last, now - last])
    if (gaps.length > 20000) gaps.splice(0, 10000)
    last = now
    requestAnimationFrame(tick)
  }
  requestAnimationFrame(tick)

  const toasts = []
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.nodeType === 1 && n.classList.contains('toast')) toasts.push([performance.now(), n.className, n.textContent])
      }
    }
  }).observe(document.body, { childList: true, subtree: true })

  const tabs = () => window.velmorTabs
  const shownPanel = () => tabs().panel(tabs().current())
  const frame = () => new Promise((ok) => requestAnimationFrame(() => ok()))
  // Runs after the frame of the current animation callback has been drawn.
  const afterPaint = () => new Promise((ok) => {
    const ch = new MessageChannel()
    ch.port1.onmessage = () => ok()
    ch.port2.postMessage(0)
  })

  /** Resolves at the first frame where `test` holds, once that frame is drawn. */
  async function until(test, what) {
    const end = performance.now() + STATE_TIMEOUT_MS
    for (;;) {
      await frame()
      if (test()) {
        await afterPaint()
        return
      }
      if (performance.now() > end) throw new Error('the page did not get to: ' + what)
    }
  }

  async function settle() {
    await tabs().flush()
    await frame()
    await frame()
  }

  function parseMedian(texts) {
    let total = 0
    for (const text of texts) {
      text.indexOf('\u0001')
      const times = []
      for (let i = 0; i < PARSES; i++) {
        const s = performance.now()
        JSON.parse(text)
        times.push(performance.now() - s)
      }
      times.sort((a, b) => a - b)
      total += times[Math.floor(times.length / 2)]
    }
    return total
  }

  const longest = (list, from, to) => Math.max(0, ...list.filter(([s, d]) => s + d >= from && s <= to).map(([, d]) => d))

  // ---- what the user does ---------------------------------------------------------------------

  function key(code, mods) {
    const target = document.activeElement || document.body
    const letter = code.startsWith('Key') ? code.slice(3).toLowerCase() : code
    target.dispatchEvent(new KeyboardEvent('keydown', {
      code, key: letter, bubbles: true, cancelable: true,
      shiftKey: Boolean(mods.shift), altKey: Boolean(mods.alt), ctrlKey: Boolean(mods.ctrl),
    }))
  }

  /** The view buttons of the panel's own menu, in the order text, tree, table. */
  function viewButton(panel, mode) {
    const buttons = [...panel.el.querySelectorAll('.jse-menu .jse-group-button')]
    const button = buttons[['text', 'tree', 'table'].indexOf(mode)]
    if (!button) throw new Error('no ' + mode + ' button in the panel menu')
    return button
  }

  function click(el) {
    el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, button: 0, isPrimary: true }))
    el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }))
    el.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, cancelable: true, button: 0, isPrimary: true }))
    el.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, cancelable: true, button: 0 }))
    el.click()
  }

  /** A row of the open dropdown by its text in either language. */
  function menuItem(texts) {
    const item = [...document.querySelectorAll('.dropdown [role="menuitem"]')].find((b) => texts.includes(b.textContent.trim()))
    if (!item) throw new Error('no menu row ' + texts[1])
    return item
  }

  const ESCAPE = ['Превратить в строку (экранировать)', 'Convert to string (escape)']
  const UNESCAPE = ['Разэкранировать строку', 'Unescape string']
  const COMPARE = ['Сравнить колонки', 'Compare columns']

  // ---- what is drawn ----------------------------------------------------------------------------

  const nested = (panel) => panel.el.querySelector('.jse-tree-mode .jse-json-node .jse-json-node') !== null
  const treeShown = (panel) => () => panel.mode === 'tree' && nested(panel)
  const tableShown = (panel) => () => panel.mode === 'table' && panel.el.querySelector('.jse-table-mode td.jse-table-cell') !== null
  /** The first lines of `text` (their first 40 characters each), as its text view starts. */
  function headLines(text) {
    const lines = []
    for (let at = 0; lines.length < 3;) {
      const nl = text.indexOf('\n', at)
      const end = nl < 0 ? text.length : nl
      lines.push(text.slice(at, Math.min(end, at + 40)))
      if (nl < 0) break
      at = nl + 1
    }
    return lines
  }
  /** The text view in `root` shows the start of `text` (its first lines, not only a first
   * character that the text before may share) or, for a text beyond the bound that the component
   * opens there at once (about 10 MB), its question whether to open it anyway. */
  function viewShows(root, text) {
    if (!root.querySelector('.jse-text-mode')) return false
    if (text.length > TEXT_VIEW_BOUND) return root.querySelector('.jse-text-mode .jse-message.jse-error') !== null
    const want = headLines(text)
    const lines = root.querySelectorAll('.jse-text-mode .cm-line')
    return lines.length >= want.length && want.every((line, i) => lines[i].textContent.startsWith(line))
  }
  const textShown = (panel) => () => {
    if (panel.mode !== 'text') return false
    const text = panel.editor.get().text
    return typeof text === 'string' && viewShows(panel.el, text)
  }
  /** A tool's result is in the text view: the text has changed from `before` (where the tool
   * changes the document; it may lay the text out after the view has switched), the panel is no
   * longer busy, and the view shows the new text. */
  const resultShown = (panel, before, changes) => () => {
    if (panel.el.classList.contains('busy')) return false
    const text = panel.editor.get().text
    if (changes && text === before) return false
    return textShown(panel)()
  }
  /** The tree shows the root of a document that is not a string: the root that an edit in the tree
   * view puts in place of a string is drawn collapsed, so its members are not looked for. */
  const rootShown = (panel) => () => panel.mode === 'tree' &&
    panel.el.querySelector('.jse-tree-mode .jse-json-node .jse-expand') !== null && /^\s*[[{]/.test(String(panel.editor.get().text ?? ''))
  /** The tree shows one string (an escaped document). */
  const stringShown = (panel) => () => panel.mode === 'tree' && !nested(panel) &&
    panel.el.querySelector('.jse-tree-mode .jse-value') !== null && String(panel.editor.get().text ?? '').startsWith('"')

  function shownIn(panel, mode) {
    return mode === 'tree' ? treeShown(panel) : mode === 'table' ? tableShown(panel) : textShown(panel)
  }

  async function switchView(panel, mode) {
    click(viewButton(panel, mode))
    await until(shownIn(panel, mode), mode + ' view')
  }

  // ---- the compare rows' documents ----------------------------------------------------------

  const WORDS = ['alpha', 'beta', 'gamma', 'delta', 'ключ', 'значение', 'x', 'quote"d']
  function record(i, salt) {
    return {
      id: i, name: WORDS[i % WORDS.length] + i + salt, email: `user${i}@example.org`, active: i % 3 === 0,
      score: (i * 7919) % 100000 / 100, tags: [WORDS[i % 4], WORDS[(i + 1) % 7]],
      address: { city: WORDS[i % 5], zip: String(10000 + (i % 90000)), street: 'Main street ' + (i % 300) },
      note: 'record number ' + i + ' of the compare benchmark',
      history: [{ at: 1700000000 + i, what: 'created' }, { at: 1700000500 + i, what: 'checked' }],
    }
  }
  /** Two documents of n records with four differences: a changed value, a changed key's value
   * in a nested object, an added key and a removed array item. */
  function comparePair(n) {
    const left = Array.from({ length: n }, (_, i) => record(i, ''))
    const right = Array.from({ length: n }, (_, i) => record(i, ''))
    const at = (k) => Math.floor(n * k)
    right[at(0.1)].score = -1
    right[at(0.4)].address.city = 'elsewhere'
    right[at(0.6)].extra = true
    right[at(0.9)].tags.pop()
    return [JSON.stringify(left, null, 2), JSON.stringify(right, null, 2)]
  }

  async function twoColumns(leftText, rightText) {
    const a = tabs().createTab({ text: leftText, name: 'left.json', mode: 'tree' })
    const b = tabs().createTab({ text: rightText, name: 'right.json', mode: 'tree' })
    tabs().moveToNewColumn(b.side)
    await until(() => nested(a) && nested(b), 'two columns')
    return [a, b]
  }

  const count = () => document.getElementById('cmp-count')
  const countShown = () => {
    const bar = document.getElementById('compare-bar')
    return bar && !bar.hidden && /\d|совпадают|equal/.test(count()?.textContent ?? '')
  }

  async function startCompare() {
    click(document.querySelector('#mainmenu .menu-btn[data-i18n="menu.tools"]'))
    await frame()
    return menuItem(COMPARE)
  }

  // ---- the rows ---------------------------------------------------------------------------------

  /** Each row: `prepare` (untimed) answers {texts: the texts JSON.parse is timed on, act: what the
   * user does, done: the state that shows the result}. */
  const VIEWS = ['text', 'tree', 'table']
  const rows = {}
  // The row's document is compact: all but compact change it.
  const tool = (code, changes) => async (p) => ({
    texts: [p.lastText], act: () => key(code, { shift: true, alt: true }), done: resultShown(p, p.lastText, changes),
  })
  rows.format = tool('KeyF', true)
  rows.compact = tool('KeyM', false)
  rows.smart = tool('KeyS', true)
  rows.repair = tool('KeyR', true)
  rows.escape = async (p) => {
    click(p.moreBtn)
    await frame()
    const item = menuItem(ESCAPE)
    return { texts: [p.lastText], act: () => click(item), done: stringShown(p) }
  }
  rows.unescape = async (p) => {
    const texts = [p.lastText]
    click(p.moreBtn)
    await frame()
    click(menuItem(ESCAPE))
    await until(stringShown(p), 'the escaped document')
    await settle()
    click(p.moreBtn)
    await frame()
    const item = menuItem(UNESCAPE)
    return { texts, act: () => click(item), done: rootShown(p) }
  }
  for (const from of VIEWS) {
    for (const to of VIEWS) {
      if (from === to) continue
      rows[`${from}-${to}`] = async (p) => {
        if (p.mode !== from) {
          await switchView(p, from)
          await settle()
        }
        const button = viewButton(p, to)
        return { texts: [p.lastText], act: () => click(button), done: shownIn(p, to) }
      }
    }
  }
  rows.neighbour = async (p) => {
    const small = tabs().createTab({ text: '{"small": true}', name: 'small.json', mode: 'tree' })
    neighbourTarget = small
    tabs().moveToNewColumn(small.side)
    tabs().activate(p.side, { focus: false })
    await until(() => nested(p) && small.editor && small.el.querySelector('.jse-tree-mode') !== null, 'a neighbour column')
    const button = document.querySelector('.split-strip .st-copy-lr')
    const first = encodeURIComponent('/0')
    return {
      texts: [p.lastText], act: () => button.click(),
      done: () => small.el.querySelector(`.jse-json-node[data-path="${first}"]`) !== null,
    }
  }
  rows['tab-switch'] = async (p) => {
    const other = tabs().createTab({ text: p.lastText, name: 'other.json', mode: 'tree' })
    await until(treeShown(other), 'the second tab')
    await settle()
    tabs().activate(p.side, { focus: false })
    await until(treeShown(p), 'the first tab again')
    const tab = document.querySelector(`.tab[data-id="${other.side}"]`)
    return { texts: [p.lastText], act: () => click(tab), done: () => other.el.classList.contains('tab-shown') && treeShown(other)() }
  }
  rows['tab-switch-small'] = async () => {
    const texts = comparePair(50)
    const a = tabs().createTab({ text: texts[0], name: 'a.json', mode: 'tree' })
    const b = tabs().createTab({ text: texts[1], name: 'b.json', mode: 'tree' })
    await until(treeShown(b), 'the second tab')
    await settle()
    tabs().activate(a.side, { focus: false })
    await until(treeShown(a), 'the first tab again')
    const tab = document.querySelector(`.tab[data-id="${b.side}"]`)
    return { texts: [texts[1]], act: () => click(tab), done: () => b.el.classList.contains('tab-shown') && treeShown(b)() }
  }
  rows.save = async (p) => {
    const host = Boolean(window.__VELMOR_HOST__)
    let since = 0
    return {
      texts: [p.lastText],
      act: () => {
        since = performance.now()
        key('KeyS', { ctrl: true })
      },
      // In the host the save confirms with a toast; a download in the browser is started at once.
      done: () => !host || toasts.some(([t, cls]) => t >= since && /toast-(ok|error)/.test(cls)),
    }
  }
  const compareRow = (records) => async () => {
    const texts = comparePair(records)
    await twoColumns(texts[0], texts[1])
    await settle()
    const item = await startCompare()
    return { texts, act: () => click(item), done: countShown }
  }
  rows['compare-50'] = compareRow(50)
  rows['compare-5mb'] = compareRow(5500)
  const refreshRow = (records) => async () => {
    const texts = comparePair(records)
    const [, right] = await twoColumns(texts[0], texts[1])
    await settle()
    click(await startCompare())
    await until(countShown, 'the compare count')
    // The trees open a piece at a time after the count; the edit comes once they are open.
    await until(() => !document.getElementById('compare-bar').hasAttribute('aria-busy'), 'both trees open')
    await settle()
    // One more difference: an edit as a copy into the tab reports it (the compare refreshes).
    const edited = JSON.parse(texts[1])
    edited[1].name = 'edited'
    const before = count().textContent
    const big = texts[0].length + texts[1].length > 5_000_000
    const act = () => tabs().replaceContent(right.side, { json: edited }, right.parser)
    if (!big) return { texts, act, done: () => count().textContent !== before }
    // Large documents wait for the refresh button, which is the row's own act.
    act()
    const button = document.getElementById('cmp-refresh')
    await until(() => !button.hidden, 'the refresh button')
    await settle()
    const stale = count().textContent
    return { texts, act: () => button.click(), done: () => count().textContent !== stale }
  }
  rows['refresh-50'] = refreshRow(50)
  rows['refresh-5mb'] = refreshRow(5500)

  let pending = null
  let neighbourTarget = null

  /** Brings the page to the row's starting state, settled. */
  async function prepare(name) {
    const make = rows[name]
    if (!make) throw new Error('no row ' + name)
    const { texts, act, done } = await make(shownPanel())
    pending = { name, texts, act, done, parse: parseMedian(texts) }
    await settle()
  }

  /** The text the shown tab holds after a row: what the bare component's floor of that row ends
   * with. */
  // A result text crosses to the driver and on to the bare page in pieces: the driver's pipe to
  // the browser holds at most 100 MB a message, and a 50 MB document formatted is more.
  let carried = []

  /** The result text of row `name` (see `resultText`) kept for `resultPiece`; answers its length. */
  function keepResult(name) {
    carried = [resultText(name)]
    return carried[0].length
  }

  /** Characters [from, to) of the kept result. */
  function resultPiece(from, to) {
    return carried[0].slice(from, to)
  }

  /** Adds a piece of a result text to what `floorPrepare` takes when it is given none. */
  function carryPiece(piece) {
    carried.push(piece)
  }

  function resultText(name) {
    const p = name === 'neighbour' ? neighbourTarget : shownPanel()
    const content = p.editor.get()
    return typeof content.text === 'string' ? content.text : p.parser.stringify(content.json)
  }

  // ---- the bare component's floor of a row -----------------------------------------------------
  // In the bare component's page (bench/bare-editor.js), with the document open in its tree view,
  // only what the product must do for the row, on a result computed before the timing: a row that
  // ends in the text view switches to it and replaces the whole text as one step of its undo
  // history; one that ends in the tree hands the component the result's value (ours knows it);
  // the save writes the formatted text and its Blob.

  const bare = () => window.bareEditor
  const bareTree = () => document.querySelector('.jse-tree-mode .jse-json-node') !== null
  const bareNested = () => document.querySelector('.jse-tree-mode .jse-json-node .jse-json-node') !== null
  const bareText = (text) => () => viewShows(document, text)
  const FLOOR_OF = {
    format: 'text', compact: 'text', smart: 'text', repair: 'text',
    escape: 'tree', unescape: 'tree', neighbour: 'tree', save: 'save',
  }

  /** Prepares the floor of row `name`, whose result text is `result`, on the open document. */
  async function floorPrepare(name, given) {
    const result = given ?? carried.join('')
    carried = []
    const editor = bare()
    const parser = window.bareParser()
    const doc = editor.get().text
    const kind = FLOOR_OF[name]
    let act
    let done
    if (kind === 'text') {
      act = () => {
        editor.updateProps({ mode: 'text' })
        editor.update({ text: result })
      }
      done = bareText(result)
    } else if (kind === 'save') {
      const value = parser.parse(doc)
      act = () => new Blob([parser.stringify(value, null, 2)], { type: 'application/json' })
      done = () => true
    } else {
      const value = parser.parse(result)
      const first = () => document.querySelector(`.jse-json-node[data-path="${encodeURIComponent('/0')}"]`) !== null
      // The string the unescape starts from has no expand button; the document's root has.
      const rootShown = () => document.querySelector('.jse-tree-mode .jse-json-node .jse-expand') !== null
      // Where the row starts from: the escaped document, or the small neighbour.
      if (name === 'unescape') {
        editor.set({ json: doc })
        await until(() => bareTree() && !rootShown(), 'the escaped document')
      }
      if (name === 'neighbour') {
        editor.set({ text: '{"small": true}' })
        await until(() => bareNested() && !first(), 'the small neighbour')
      }
      act = () => editor.update({ json: value })
      done = typeof value === 'string' ? () => bareTree() && !bareNested() && document.querySelector('.jse-tree-mode .jse-value') !== null
        : name === 'neighbour' ? first : rootShown
    }
    pending = { name, texts: [doc], act, done, parse: parseMedian([doc]) }
    await frame()
    await frame()
  }

  /** Times the prepared row. */
  async function go() {
    const { name, texts, act, done, parse } = pending
    pending = null
    const t0 = performance.now()
    act()
    await until(done, name)
    const t1 = performance.now()
    await new Promise((ok) => setTimeout(ok, AFTER_MS))
    const t2 = performance.now()
    return {
      ms: t1 - t0, parse, chars: texts.reduce((n, t) => n + t.length, 0),
      longTask: longest(tasks, t0, t1), longTaskAfter: longest(tasks, t0, t2),
      gap: longest(gaps, t0, t1), gapAfter: longest(gaps, t0, t2), longtaskSupported: supported.includes('longtask'),
      errors: toasts.filter(([t, cls]) => t >= t0 && /toast-error/.test(cls)).map(([, , text]) => text),
    }
  }

  async function row(name) {
    await prepare(name)
    return go()
  }

  /** An open that the driver starts (the chooser, a file named at start): from the file input's
   * change (or `started`) until the tab named `name` shows its tree; in the bare component's page,
   * until its tree shows. */
  let openStart = null
  let openBefore = null
  document.addEventListener('change', (e) => {
    if (!e.target || e.target.type !== 'file') return
    openStart = performance.now()
    const p = window.velmorTabs ? shownPanel() : undefined
    openBefore = p ? [p, p.lastText] : null
  }, true)
  async function opened(name, started) {
    const t0 = started ?? openStart
    const bare = window.bareEditor
    const shown = bare ? () => document.querySelector('.jse-tree-mode .jse-json-node .jse-json-node') !== null : () => {
      const p = shownPanel()
      const fresh = !openBefore || p !== openBefore[0] || p.lastText !== openBefore[1]
      return p && fresh && p.name === name && p.el.classList.contains('tab-shown') && nested(p)
    }
    await until(shown, 'the tree of ' + name)
    const t1 = performance.now()
    const text = bare ? bare.get().text : shownPanel().lastText
    const parse = parseMedian([text])
    return { ms: t1 - t0, parse, chars: text.length, longTask: longest(tasks, t0, t1), gap: longest(gaps, t0, t1), longtaskSupported: supported.includes('longtask') }
  }

  /** The bare page back to an empty tree, before its next open. */
  async function bareClear() {
    window.bareEditor.set({ text: '[]' })
    await until(() => document.querySelector('.jse-tree-mode .jse-json-node .jse-json-node') === null, 'an empty tree')
  }

  window.__toolBench = { row, prepare, go, resultText, keepResult, resultPiece, carryPiece, floorPrepare, floors: () => Object.keys(FLOOR_OF), rows: () => Object.keys(rows), opened, bareClear, settle: () => (window.velmorTabs ? settle() : frame()) }
})()
