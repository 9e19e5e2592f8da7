/** Moving content between tabs: what an editor holds, and replacing a tab's content with another's
 * as an undoable edit. */
import type { AppContext } from '../shell/context'
import type { Panel } from '../panels/panel'
import { PRECISION_TOAST_MS } from '../panels/panel'
import { nativeParser, losesPrecision, type JsonParser } from '../panels/parsers'

export interface Content {
  json?: unknown
  text?: string
}

/** The editor's content as it holds it: {json} or {text}; null when it cannot give it. */
export function contentOf(p: Panel): Content | null {
  try {
    const c = p.editor?.get() as Content | undefined
    if (!c) return null
    return 'json' in c && c.json !== undefined ? { json: c.json } : { text: c.text ?? '' }
  } catch {
    return null
  }
}

/** Replaces the target's content, parsed again by the target's own parser when the source's
 * differs, and reports it as an edit. */
export function replaceContent(ctx: Pick<AppContext, 't' | 'toast' | 'getText' | 'onEditorChange'>, target: Panel, content: Content, sourceParser?: JsonParser): void {
  if (!target.editor) return
  let json = content.json
  const hasJson = 'json' in content && json !== undefined
  // The text form of what arrives, when it may hold numbers that the target's parser rounds.
  let exact: string | undefined
  if (hasJson && sourceParser && sourceParser !== target.parser) {
    const text = sourceParser.stringify(json) ?? ''
    if (sourceParser !== nativeParser) exact = text
    json = target.parser.parse(text)
  } else if (!hasJson) exact = content.text ?? ''
  // Numbers kept exactly by the source are rounded by the page's own parser: say so, as
  // opening such a document does.
  if (exact !== undefined && target.parser === nativeParser && losesPrecision(exact)) {
    ctx.toast(ctx.t('toast.precision'), { type: 'warn', timeout: PRECISION_TOAST_MS })
  }
  if (hasJson) target.editor.update({ json })
  else target.editor.update({ text: content.text ?? '' })
  target.lastText = ctx.getText(target)
  ctx.onEditorChange(target, undefined, { contentErrors: target.editor.validate() })
}
