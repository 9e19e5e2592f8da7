/** The parser a panel reads its document with: the engine's rule under the user's setting. */
import { Settings } from '../base/settings'
import { parserFor, type JsonParser } from '../json/parsers'

/** The parser for a document of `length` characters under the parser setting as it is now. */
export function chooseParser(length: number): JsonParser {
  return parserFor(length, Settings.parser)
}
