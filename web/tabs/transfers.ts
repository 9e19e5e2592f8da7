/** Moving content between tabs: copying a tab into another or into a new one, across the split or
 * through the copy dialog, and transforming into a new tab. A copy replaces the target's content
 * as an undoable edit. */
import type { AppContext } from '../panels/context'
import type { Panel } from '../panels/panel'
import { suffixName } from './names'
import type { Column, CreateTabOptions, TabsView } from './types'
import { documentContent, editorParser, keepLayout, transformDocument, PRECISION_TOAST_MS } from '../panels/panel'
import { nativeParser, losesPrecision, type JsonParser, type KnownValue } from '../json/parsers'
import { whileBusy } from '../panels/busy'
import { errorText } from '../kit/util'

export interface Content {
  json?: unknown
  text?: string
  /** The value of `text` as the source's parser (`sourceParser`) read it, when it is known. */
  known?: { value: unknown }
}

/** The source's document as the user sees it: {json} or {text}, with the text's value when the
 * source's editor has parsed it; null when it cannot give it. */
export function contentOf(p: Panel): Content | null {
  try {
    const content: Content = documentContent(p)
    const known = content.text === undefined ? undefined : editorParser(p).known(content.text)
    return known ? { ...content, known } : content
  } catch {
    return null
  }
}

/** The source's text for a tab made from it, with the text's value when that is known (the value
 * it holds, or the one its editor read in the text), so that the new tab need not parse it. */
export function copyOfDocument(ctx: Pick<AppContext, 'getText'>, p: Panel): { text: string; known?: KnownValue } {
  const text = ctx.getText(p)
  const content = contentOf(p)
  const value = content?.json !== undefined ? { value: content.json } : content?.text === text ? content.known : undefined
  return value ? { text, known: { value: value.value, parser: p.parser } } : { text }
}

/** Replaces the target's content, parsed again by the target's own parser when the source's
 * differs, and reports it as an edit. A value, or a text whose value the same parser has read, is
 * handed over as it is (the component never changes a value it holds), so the document is neither
 * parsed again nor validated when there is no schema to check. */
export function replaceContent(ctx: Pick<AppContext, 't' | 'toast' | 'getText' | 'onEditorChange' | 'ensureEditor'>, target: Panel, content: Content, sourceParser?: JsonParser): void {
  ctx.ensureEditor(target)
  if (!target.editor) return
  let json = content.json
  const hasJson = 'json' in content && json !== undefined
  // The text form of what arrives, when it may hold numbers that the target's parser rounds.
  let exact: string | undefined
  let known: { value: unknown } | undefined
  if (hasJson && sourceParser && sourceParser !== target.parser) {
    const text = sourceParser.stringify(json) ?? ''
    if (sourceParser !== nativeParser) exact = text
    json = target.parser.parse(text)
  } else if (!hasJson) {
    exact = content.text ?? ''
    if (sourceParser === target.parser) known = content.known
  }
  // Numbers kept exactly by the source are rounded by the page's own parser: say so, as
  // opening such a document does.
  if (exact !== undefined && target.parser === nativeParser && losesPrecision(exact)) {
    ctx.toast(ctx.t('toast.precision'), { type: 'warn', timeout: PRECISION_TOAST_MS })
  }
  if (hasJson) target.editor.update({ json })
  else {
    const text = content.text ?? ''
    if (known) editorParser(target).vouch(text, known.value)
    target.editor.update({ text })
  }
  keepLayout(target)
  target.lastText = ctx.getText(target)
  const valid = hasJson || known !== undefined
  ctx.onEditorChange(target, undefined, { contentErrors: valid && !target.validator ? undefined : target.editor.validate() })
}

const SELECT_FOCUS_DELAY_MS = 50

/** What transfers need of the workspace. */
export interface TransferHost extends TabsView {
  createTab(opts: CreateTabOptions): Panel
}

export function createTransfers(host: TransferHost) {
  const { ctx, cols, panel, colOf, label, order, createTab } = host
  const { t, toast, h } = ctx

  function pairAt(i: number, dir: number): [Column, Column] | null {
    const a = cols[i]
    const b = cols[i + 1]
    if (!a || !b) return null
    return dir > 0 ? [a, b] : [b, a]
  }

  /** Copies the source's content into the target; a large one shows the target busy while it
   * lands, after the busy state is drawn. */
  function copyDirect(target: Panel, source: Panel): boolean {
    const content = contentOf(source)
    if (!content) return false
    const landed = whileBusy(target.el, source.lastText.length, () => replaceContent(ctx, target, content, source.parser))
    if (landed instanceof Promise) landed.catch((err: unknown) => toast(errorText(err), { type: 'error' }))
    return true
  }

  /** A changed copy of the source, named after it, in `col`; the schema goes along only when asked. */
  function copyIntoNew(source: Panel, col: Column | undefined, { withSchema }: { withSchema: boolean }): Panel {
    const copy = createTab({
      ...copyOfDocument(ctx, source), name: suffixName(label(source), t('tabs.copySuffix')), mode: source.mode,
      dirty: true, schema: withSchema ? source.schema : null, col,
    })
    toast(t('tabs.copied', { name: label(copy) }), { type: 'ok' })
    return copy
  }

  /** Copies the shown tab of column `i` (dir 1) or `i + 1` (dir -1) into its neighbour's shown tab,
   * or into a new tab there. */
  function copyAcross(i: number, dir: number, { newTab: intoNew = false }: { newTab?: boolean } = {}): Panel | null {
    const pair = pairAt(i, dir)
    if (!pair) return null
    const [from, to] = pair
    const source = from.cur ? panel(from.cur) : undefined
    if (!source) return null
    if (intoNew) return copyIntoNew(source, to, { withSchema: true })
    const target = to.cur ? panel(to.cur) : undefined
    if (!target || !copyDirect(target, source)) return null
    toast(t('split.copied', { name: label(target) }), { type: 'ok' })
    return target
  }

  function transformAcross(i: number, dir: number): Promise<void> | undefined {
    const pair = pairAt(i, dir)
    if (!pair || !pair[0].cur || !pair[1].cur) return undefined
    return ctx.transformPanel(pair[0].cur, pair[1].cur)
  }

  async function transformToNew(p: Panel | undefined = ctx.activePanel()): Promise<void> {
    if (!p) return
    const source = p
    transformDocument(source, (transformedJson) => {
      const col = colOf(source.side)
      const text = transformedJson === undefined ? '' : source.parser.stringify(transformedJson, null, ctx.indentStr()) ?? ''
      createTab({ text, name: suffixName(label(source), t('tabs.transformSuffix')), mode: 'tree', dirty: true, col })
    })
  }

  function tabSelect(ids: string[], { withNew = false, selected }: { withNew?: boolean; selected?: string } = {}): HTMLSelectElement {
    const sel = h('select', { class: 'input', id: 'tab-target' })
    if (withNew) sel.append(h('option', { value: 'new' }, t('tabs.newTarget')))
    for (const id of ids) {
      const p = panel(id)
      if (!p) continue
      sel.append(h('option', { value: id }, label(p) + (p.path ? ' — ' + p.path : '')))
    }
    if (selected !== undefined) sel.value = selected
    return sel
  }

  /** Copies the source into the tab `target`, or into a new tab beside it when `target` is "new";
   * that new tab starts without the source's schema. */
  function copyTo(source: Panel, target: string): Panel | null {
    if (target === 'new') return copyIntoNew(source, colOf(source.side), { withSchema: false })
    const dest = panel(target)
    if (!dest || dest === source || !copyDirect(dest, source)) return null
    toast(t('tabs.copied', { name: label(dest) }), { type: 'ok' })
    return dest
  }

  function copyToDialog(p: Panel | undefined = ctx.activePanel()): void {
    if (!p) return
    const source = p
    const sel = tabSelect(order().filter((id) => id !== source.side), { withNew: true, selected: 'new' })
    ctx.openModal({
      title: t('tabs.copyToTitle'),
      body: h('form', { class: 'form', onsubmit: (e: Event) => e.preventDefault() }, h('label', null, t('tabs.target'), sel)),
      buttons: [{ text: t('dlg.copy'), primary: true, onClick: () => void copyTo(source, sel.value) }],
    })
    setTimeout(() => sel.focus(), SELECT_FOCUS_DELAY_MS)
  }

  return { copyAcross, transformAcross, transformToNew, copyTo, copyToDialog }
}
