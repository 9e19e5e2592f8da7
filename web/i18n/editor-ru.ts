/**
 * The Russian layer over the editor component: its menus through the component's menu hooks, the
 * rest of its texts through the page watcher, and its query-language descriptions. The component
 * itself is used unchanged; in English everything passes through as the component writes it.
 */
import { jsonQueryLanguage, jmespathQueryLanguage, jsonpathQueryLanguage, type QueryLanguage } from 'vanilla-jsoneditor'
import { getLang, toastText } from './i18n'
import { translateMenuItem, translateToastText } from './editor-ru-rules'
import { queryDescriptionsRu } from './editor-ru-texts'
import { createEditorWatcher } from './editor-ru-watch'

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

/** What the layer needs of the documents: the JSON of the document shown around an element. */
export interface EditorRuHost {
  documentJsonAt(el: Element): unknown
}

let host: EditorRuHost | undefined

const watcher = createEditorWatcher({ documentJson: (el) => host?.documentJsonAt(el) })

/** Starts the layer over the component's page elements for "ru", or stops it and puts the English back. */
export function translateEditorDom(lang: string): void {
  watcher.translateEditorDom(lang)
}

/** Gives the toasts the Russian of the engine's error texts they carry; `documents` tells the page
 * watcher which document an element shows. */
export function installEditorRu(documents?: EditorRuHost): void {
  host = documents
  toastText.translate = translateToastText
}
