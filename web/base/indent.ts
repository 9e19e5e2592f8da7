/** What an indentation setting stands for, read so that no writer is ever handed a step it
 * cannot write: the editor component and the lossless writer repeat a space that many times,
 * which throws for a negative or huge count. */

export const DEFAULT_INDENT_SPACES = 2
/** JSON's own writer indents by at most 10 spaces: a wider step would not be written as asked. */
export const MAX_INDENT_SPACES = 10

/** The spaces of one indent step: a whole number from 1 to `MAX_INDENT_SPACES`, also given as
 * text; anything else (0, negative, fractional, huge, not a number) takes the default. */
export function indentSpaces(setting: unknown): number {
  const n = typeof setting === 'number' ? setting
    : typeof setting === 'string' && setting.trim() !== '' ? Number(setting) : NaN
  return Number.isInteger(n) && n >= 1 && n <= MAX_INDENT_SPACES ? n : DEFAULT_INDENT_SPACES
}

/** The indentation of formatted text: a tab for "tab" (or a tab character), else `indentSpaces`. */
export function indentText(setting: unknown): number | '\t' {
  return setting === 'tab' || setting === '\t' ? '\t' : indentSpaces(setting)
}
