/** What a document is parsed and written with: the engine's JSON or the lossless parser (web/json). */
export interface JsonParser {
  parse(text: string): unknown
  stringify(value: unknown, replacer?: any, indent?: number | string): string | undefined
  /** The library stringify that `stringify` comes down to for a value that is not a container. */
  readonly stringifyScalar?: (value: unknown) => string | undefined
  /** What `stringify`(value, null, gap) writes, laid out from `text`, the valid JSON that `value`
   * was read from (or written as); undefined where the text cannot tell, and the value is written. */
  readonly relayout?: (text: string, gap: string, value: unknown) => string | undefined
  /** The smart layout of `value` (see web/json/smart-format.ts), laid out from `text` as `relayout`. */
  readonly smartLayout?: (text: string, widths: SmartLayoutWidths, value: unknown) => string | undefined
  /** The text `value` was read from, where the parser remembers it. */
  readonly source?: (value: unknown) => string | undefined
  /** `parse` in two steps, where the parser reads `text` so: a first read now, and the answered
   * function gives the value from where the text's numbers stand, how many object keys it spells
   * and whether it may spell the key "isLosslessNumber", found elsewhere (see `numbersOf` in
   * web/json/relayout.ts). Either step answers undefined where `parse` must read the text itself. */
  readonly parseAwaitingNumbers?: (text: string) => ((found: { at: Uint32Array; keys: number; lookalike: boolean }) => { value: unknown } | undefined) | undefined
}

/** The indent and width of a smart layout. */
export interface SmartLayoutWidths {
  indentCode: number
  unitLength: number
  unitWidth: number
  max: number
}
