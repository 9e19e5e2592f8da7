/**
 * Compare mode: the structural difference of the documents shown in two adjacent columns, marked
 * in both trees, counted in the compare bar and stepped through; refreshed a moment after an edit,
 * and the two trees scrolled together. Start-up calls `installCompare`.
 */
import { feature, installFeature, optionalFeature, type CompareFeature } from '../base/features'
import { h } from '../kit/dom'
import { icons } from '../kit/icons'
import { toast } from '../kit/toast'
import { afterNextFrame, debounce, errorText } from '../kit/util'
import { t } from '../i18n/i18n'
import { panels, quotedPanelName, reportedJSON, setActive, setMode, settleEditor, type Panel } from '../panels/panel'
import { diffJson, pathKey, type DiffResult } from './diff'
import { openingSteps, type OpenStep } from './opening'
import { installScrollSync } from './scroll-sync'

/** The refresh waits this long after the last edit. */
export const COMPARE_REFRESH_DELAY_MS = 400
/** Above this many characters of both documents together an edit only marks the result stale. */
export const AUTO_REFRESH_MAX_CHARS = 5_000_000
/** Documents of this many characters or more are not expanded when compare mode starts. */
export const EXPAND_MAX_CHARS = 1_000_000
export const NEED_COLUMNS_TOAST_MS = 7000
/** The trees are opened in pieces of about this long, each followed by a drawn frame and a turn
 * in which the page answers the user. Each frame lays out the trees anew: longer pieces, fewer
 * frames. */
export const OPEN_SLICE_MS = 150
/** The first piece, counted from the start of the comparison, is short: its frame shows the count
 * and the top of both trees. */
export const FIRST_OPEN_SLICE_MS = 40

type Side = 'left' | 'right'
type ClassNames = (path: ReadonlyArray<string | number>) => string | undefined

const NO_MARKS: ClassNames = () => undefined
const EVERY_PATH = () => true
const ITSELF = (relativePath: readonly unknown[]) => relativePath.length === 0

/** One tree being opened: the steps planned from the document it showed then. */
interface OpeningTree {
  panel: Panel
  editor: NonNullable<Panel['editor']>
  value: unknown
  steps: Iterator<OpenStep, void, void>
  done: boolean
}

interface CompareBar {
  bar: HTMLElement
  count: HTMLElement
  refresh: HTMLElement
  pair: HTMLElement
  sync: HTMLInputElement
}

/** Adds the pair's label and the scrolling checkbox to the bar and puts in the buttons' icons. */
function completeBar(): CompareBar | null {
  const bar = document.getElementById('compare-bar')
  const count = document.getElementById('cmp-count')
  const refresh = document.getElementById('cmp-refresh')
  if (!bar || !count || !refresh) return null
  for (const [id, icon] of [['cmp-prev', 'up'], ['cmp-next', 'down'], ['cmp-close', 'close']] as const) {
    const btn = document.getElementById(id)
    if (btn && !btn.firstChild) btn.innerHTML = icons[icon]
  }
  const pair = h('span', { id: 'cmp-cols', class: 'cmp-cols' })
  count.before(pair)
  const sync = h('input', { type: 'checkbox', id: 'cmp-sync', checked: true }) as HTMLInputElement
  const label = h('label', { class: 'cmp-sync' }, sync, h('span', { 'data-i18n': 'split.sync' }, t('split.sync')))
  const legend = bar.querySelector('.legend')
  if (legend) legend.before(label)
  else bar.append(label)
  return { bar, count, refresh, pair, sync }
}

export function installCompare(): void {
  const bar = completeBar()
  let on = false
  let res: DiffResult | null = null
  let idx = -1
  // The pair: the left column's id, and the tab ids it showed when last compared.
  let comparedId: string | null = null
  let pairKey = ''
  let syncScrolling = true
  bar?.sync.addEventListener('change', () => {
    syncScrolling = bar.sync.checked
  })

  const tabs = () => feature('tabs')

  function comparedColumn(): number | null {
    if (comparedId === null) return null
    const i = optionalFeature('tabs')?.columns().findIndex((c) => c.id === comparedId) ?? -1
    return i < 0 ? null : i
  }

  /** The compared panels, left and right, while a pair is set and both show a tab. */
  function pair(): [Panel, Panel] | null {
    const left = (panels as Record<string, Panel | undefined>).left
    const right = (panels as Record<string, Panel | undefined>).right
    return comparedId !== null && left && right ? [left, right] : null
  }

  function showCount(text: string, cls?: 'ok' | 'warn' | 'bad'): void {
    if (!bar) return
    bar.count.textContent = text
    if (cls) bar.count.className = cls
  }

  function countText(): string {
    if (!res) return ''
    if (!res.entries.length) return t('cmp.none')
    return t('cmp.diffs') + ': ' + (idx >= 0 ? `${idx + 1} / ${res.entries.length}` : res.entries.length)
  }

  function showOn(value: boolean): void {
    on = value
    if (bar) bar.bar.hidden = !value
    document.body.classList.toggle('comparing', value)
  }

  // The panels whose editors were given a function that marks something. Any other editor draws
  // no marks already: handing it a new function that marks nothing would only make it draw its
  // whole tree again, for every tab of the workspace at every step.
  const marking = new WeakSet<Panel>()

  function classNames(panel: Panel): ClassNames {
    const both = on && res ? pair() : null
    const side: Side | null = both?.[0] === panel ? 'left' : both?.[1] === panel ? 'right' : null
    if (!side || !res) return NO_MARKS
    const marks = res[side]
    const current = idx >= 0 ? res.entries[idx] : undefined
    const currentKey = current ? pathKey(current[side]) : undefined
    if (!marks.size && currentKey === undefined) return NO_MARKS
    marking.add(panel)
    return (path) => {
      const key = pathKey(path)
      const type = marks.get(key)
      const cls = (type ? 'velmor-diff velmor-diff-' + type : '') + (key === currentKey ? (type ? ' ' : '') + 'velmor-diff-current' : '')
      return cls || undefined
    }
  }

  function redecorate(): void {
    for (const panel of Object.values(panels)) {
      const onClassName = classNames(panel)
      if (onClassName === NO_MARKS) {
        if (!marking.has(panel)) continue
        marking.delete(panel)
      }
      panel.editor?.updateProps({ onClassName: onClassName as never })
    }
  }

  /** Compares the pair again. `settle`, for a comparison the user asks for, first takes what they
   * have typed and the editors not yet taken; the refresh that follows edits by itself does not,
   * so that it never closes a field being edited. */
  function recompute(expand = false, { settle = false }: { settle?: boolean } = {}): void {
    const both = on ? pair() : null
    if (!both) return
    // Counted from here: the first piece of the opening shares its slice with the comparison.
    const started = performance.now()
    if (bar) bar.refresh.hidden = true
    if (settle) for (const panel of both) settleEditor(panel)
    const values: unknown[] = []
    for (const panel of both) {
      try {
        values.push(reportedJSON(panel))
      } catch {
        res = null
        stopOpening()
        redecorate()
        showCount(t('cmp.invalid', { panel: quotedPanelName(panel.side).toLowerCase() }), 'bad')
        return
      }
    }
    try {
      res = diffJson(values[0], values[1])
    } catch (err) {
      // A document nested too deeply for the walk: reported, and nothing is marked.
      res = null
      stopOpening()
      redecorate()
      showCount(errorText(err), 'bad')
      return
    }
    idx = -1
    showCount(countText(), res.entries.length ? 'warn' : 'ok')
    redecorate()
    if (expand) void openTrees(both, values, started)
    else keepOpening(values)
  }

  // The trees being opened; replaced by each start, emptied when compare mode ends.
  let opening: OpeningTree[] = []

  function showOpening(busy: boolean): void {
    if (busy) bar?.bar.setAttribute('aria-busy', 'true')
    else bar?.bar.removeAttribute('aria-busy')
  }

  function stopOpening(): void {
    opening = []
    showOpening(false)
  }

  /** An edited document is no longer the one its steps were planned from: its opening ends. */
  function keepOpening(values: unknown[]): void {
    opening = opening.filter((tree) => values.includes(tree.value))
    if (!opening.length) showOpening(false)
  }

  /**
   * Opens every node of the compared trees under `EXPAND_MAX_CHARS`, a step of each tree in turn,
   * pausing at each slice: the comparison shows its count and the top of both trees at once, and
   * the page stays drawn and answering while the rest opens. The compare bar is busy meanwhile.
   */
  async function openTrees(both: [Panel, Panel], values: unknown[], started: number): Promise<void> {
    const trees: OpeningTree[] = []
    both.forEach((panel, i) => {
      if (panel.editor && panel.lastText.length < EXPAND_MAX_CHARS) {
        trees.push({ panel, editor: panel.editor, value: values[i], steps: openingSteps(values[i]), done: false })
      }
    })
    opening = trees
    showOpening(trees.length > 0)
    const open = (tree: OpeningTree) => opening.includes(tree) && !tree.done
    let sliceEnd = started + FIRST_OPEN_SLICE_MS
    let first = true
    for (;;) {
      const next = trees.filter(open)
      if (!next.length) break
      for (const tree of next) {
        // A tree taken out of the tree view, or given another editor, stays as the user left it.
        if (!open(tree)) continue
        const step = tree.panel.editor === tree.editor && tree.panel.mode === 'tree' ? tree.steps.next() : null
        if (!step || step.done) {
          tree.done = true
          continue
        }
        const { path, whole } = step.value
        try {
          tree.editor.expand(path, whole ? EVERY_PATH : ITSELF)
        } catch {
          // A path the document no longer has: the steps after it still open what is there.
        }
        if (performance.now() >= sliceEnd) {
          await afterNextFrame()
          // After the frame that first shows the result, one more: what waits for the result to
          // be drawn (a turn after that frame) runs before the next, longer piece.
          if (first) await afterNextFrame()
          first = false
          sliceEnd = performance.now() + OPEN_SLICE_MS
        }
      }
    }
    // Unless a new start has taken over meanwhile.
    if (opening.every((tree) => trees.includes(tree))) stopOpening()
  }

  // The size that decides is that of the texts last set or autosaved: known without writing the
  // documents out again, which for large ones would cost what the pause is there to spare.
  const delayedRefresh = debounce(() => {
    const both = on ? pair() : null
    if (!both) return
    if (both[0].lastText.length + both[1].lastText.length > AUTO_REFRESH_MAX_CHARS) {
      if (bar) bar.refresh.hidden = false
      showCount(t('cmp.stale'))
      return
    }
    recompute()
  }, COMPARE_REFRESH_DELAY_MS)

  /** Turns compare mode on for the pair: both panels to the tree view, the difference computed anew. */
  function start(): void {
    const both = pair()
    if (!both) return
    showOn(true)
    for (const panel of both) if (panel.mode !== 'tree') setMode(panel, 'tree')
    recompute(true, { settle: true })
  }

  function stop(): void {
    delayedRefresh.cancel()
    stopOpening()
    showOn(false)
    res = null
    idx = -1
    redecorate()
    compareEnded()
  }

  function compareEnded(): void {
    if (comparedId === null) return
    comparedId = null
    pairKey = ''
    const ws = optionalFeature('tabs')
    if (!ws) return
    ws.render()
    const current = ws.current()
    if (current) setActive(current)
  }

  /** Follows the pair's shown tabs: recomputes when they changed, ends when the pair is gone. */
  function syncCompare(force = false): void {
    if (comparedId === null || (!force && !on)) return
    const cols = tabs().columns()
    const i = cols.findIndex((c) => c.id === comparedId)
    const left = cols[i]
    const right = cols[i + 1]
    if (i < 0 || !right || !left.cur || !right.cur) return stop()
    const key = left.cur + '|' + right.cur
    if (!force && key === pairKey) return
    pairKey = key
    start()
    tabs().render()
    if (bar) bar.pair.textContent = t('split.pair', { a: i + 1, b: i + 2 })
  }

  function compareStrip(i: number): void {
    const cols = tabs().columns()
    if (!cols[i] || !cols[i + 1]) return
    comparedId = cols[i].id
    pairKey = ''
    syncCompare(true)
  }

  function compareDefault(): void {
    const cols = tabs().columns()
    if (cols.length < 2) {
      comparedId = null
      toast(t('split.need'), { type: 'warn', timeout: NEED_COLUMNS_TOAST_MS })
      return
    }
    const focused = Math.max(0, cols.findIndex((c) => c.focused))
    compareStrip(focused + 1 < cols.length ? focused : focused - 1)
  }

  function toggle(value = !on, leftColumn?: number): void {
    if (!value) return stop()
    if (leftColumn !== undefined) return compareStrip(leftColumn)
    if (pair()) return start()
    compareDefault()
  }

  async function step(dir: 1 | -1): Promise<void> {
    const both = pair()
    if (!res || !res.entries.length || !both) return
    const n = res.entries.length
    // From no current difference a backward step goes to the last one, a forward step to the first.
    idx = idx < 0 && dir < 0 ? n - 1 : (idx + dir + n) % n
    showCount(countText())
    redecorate()
    const entry = res.entries[idx]
    for (const [panel, path] of [[both[0], entry.left], [both[1], entry.right]] as const) {
      try {
        await panel.editor?.scrollTo([...path])
      } catch {
        // A view that cannot scroll to a path (the text view) keeps its place; the marks show.
      }
    }
  }

  const workspace = document.getElementById('workspace')
  if (workspace) {
    installScrollSync(workspace, {
      enabled: () => syncScrolling && on && comparedId !== null,
      pair: () => {
        const both = pair()
        return both ? [both[0].el, both[1].el] : null
      },
    })
  }

  const api: CompareFeature = {
    isOn: () => on,
    toggle,
    comparedColumn,
    step: (dir) => void step(dir),
    refresh: () => recompute(false, { settle: true }),
    scheduleRefresh: () => delayedRefresh(),
    sync: () => syncCompare(),
    classNames,
    retext: () => {
      if (bar && comparedId !== null) {
        const i = comparedColumn()
        if (i !== null) bar.pair.textContent = t('split.pair', { a: i + 1, b: i + 2 })
      }
      if (on) recompute()
    },
  }
  installFeature('compare', api)
}
