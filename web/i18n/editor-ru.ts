/** The seam between the editor component and the interface's language. Until the Russian layer
 * over the component exists, its menus and texts pass through unchanged. */
import { jsonQueryLanguage, jmespathQueryLanguage, jsonpathQueryLanguage, type QueryLanguage } from 'vanilla-jsoneditor'

type MenuHandler = (items: any[], context?: unknown) => any[]

/** A new menu handler: answers the component's items (translated when a layer is installed). */
export function translateMenu(): MenuHandler {
  return (items) => items
}

/** The three query languages in menu order: JSON Query, JMESPath, JSONPath. */
export function localizedQueryLanguages(): QueryLanguage[] {
  return [jsonQueryLanguage, jmespathQueryLanguage, jsonpathQueryLanguage]
}

/** Starts or stops the layer over the component's page elements for the language. */
export function translateEditorDom(_lang: string): void {}
