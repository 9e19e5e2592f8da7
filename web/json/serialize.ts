/** A document's text in a save layout, without the page: the part of saving that is pure. */
import { layoutValue, type LayoutSettings, type TextParser } from './json-tools'

/** The layouts a document is saved in. */
export type SaveKind = 'formatted' | 'smart' | 'compact'

/** The `LS` key of the layout documents are saved in. */
export const SAVE_KIND_KEY = 'saveKind'

/** The save kind from a stored value: "smart" and "compact" as they are, anything else formatted. */
export function saveKindOf(stored: unknown): SaveKind {
  return stored === 'smart' || stored === 'compact' ? stored : 'formatted'
}

/** A document as the editor holds it: a parsed value, or text that may not be valid JSON. */
export type DocumentContent = { json: unknown } | { text: string }

/**
 * The document's text in the save kind, numbers written by the parser (the lossless parser keeps
 * each number's text). A text that does not parse is returned unchanged, whatever the kind, so
 * saving never refuses or alters a broken document.
 */
export function serializeContent(
  content: DocumentContent, kind: SaveKind | string, parser: TextParser, settings: LayoutSettings,
): string {
  let value: unknown
  if ('json' in content) value = content.json
  else {
    try {
      value = parser.parse(content.text)
    } catch {
      return content.text ?? ''
    }
  }
  return layoutValue(value, kind, parser, settings, 'text' in content ? content.text : undefined)
}
