/**
 * The Russian layer over the editor component: its menus through the component's menu hooks, the
 * rest of its texts through the page watcher, and its query-language descriptions. The component
 * itself is used unchanged; in English everything passes through as the component writes it.
 */
import { jsonQueryLanguage, jmespathQueryLanguage, jsonpathQueryLanguage, type QueryLanguage } from 'vanilla-jsoneditor'
import { getLang } from './i18n'
import { translateMenuItem, translateToastText } from './editor-ru-rules'
import { queryDescriptionsRu } from './editor-ru-texts'
import { createEditorWatcher } from './editor-ru-watch'
import { panels, type Panel } from '../panels/panel'
import { toastText } from '../shell/kit/toast'

export { pluralRu, translateErrorText, translateMenuItem, translateMenuText, translateToastText, translateUiText } from './editor-ru-rules'

type MenuHandler = (items: any[], context?: unknown) => any[]

/** A new menu handler: a translated copy of the component's items, in the language of the moment. */
export function translateMenu(): MenuHandler {
  return (items) => items.map((item) => translateMenuItem(item))
}

/** The three query languages in menu order (JSON Query, JMESPath, JSONPath), described in Russian
 * while the interface is Russian. */
export function localizedQueryLanguages(): QueryLanguage[] {
  const own = [jsonQueryLanguage, jmespathQueryLanguage, jsonpathQueryLanguage]
  if (getLang() !== 'ru') return own
  return own.map((lang) => ({ ...lang, description: queryDescriptionsRu.get(lang.id) ?? lang.description }))
}

// The last text parsed for the watcher, so that re-rendering does not parse again.
let parsedText: { text: string; parser: Panel['parser']; json: unknown } | null = null

/** The JSON shown by the panel around an element: the editor's parsed content, or its text parsed
 * with the panel's parser when the editor holds text. */
function documentJsonAt(el: Element): unknown {
  const side = el.closest<HTMLElement>('.panel')?.dataset.side
  const panel = side !== undefined && Object.hasOwn(panels, side) ? panels[side] : undefined
  const content = panel?.editor?.get() as { json?: unknown; text?: string } | undefined
  if (!panel || !content) return undefined
  if (content.json !== undefined) return content.json
  if (typeof content.text !== 'string') return undefined
  if (parsedText?.text !== content.text || parsedText.parser !== panel.parser) {
    parsedText = { text: content.text, parser: panel.parser, json: panel.parser.parse(content.text) }
  }
  return parsedText.json
}

const watcher = createEditorWatcher({ documentJson: documentJsonAt })

/** Starts the layer over the component's page elements for "ru", or stops it and puts the English back. */
export function translateEditorDom(lang: string): void {
  watcher.translateEditorDom(lang)
}

/** Gives the toasts the Russian of the engine's error texts they carry. */
export function installEditorRu(): void {
  toastText.translate = translateToastText
}
