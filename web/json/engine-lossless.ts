/** The lossless parse of a large valid document through the engine's own JSON.parse.
 *
 * lossless-json reads a document many times slower than the engine. Where the engine reads the
 * same value but for the numbers, it reads the document here, and each number then becomes the
 * lossless number of its own text, which the layout module finds in the text's order. */
import { LosslessNumber } from 'lossless-json'
import { noteKeysSpelledOnce, numbersOf, type NumbersFound } from './relayout'
import { noteFreeOfLookalikes } from './safe-stringify'

/** The lossless number of a number token of a valid JSON text. The library's constructor tests its
 * text against the number syntax again, which for a large document costs as much as walking it;
 * the object made here has the same prototype and the same own members, in the same order. */
function numberOfToken(token: string): LosslessNumber {
  const number = Object.create(LosslessNumber.prototype) as { isLosslessNumber: boolean; value: string }
  number.isLosslessNumber = true
  number.value = token
  return number as LosslessNumber
}

/**
 * The value lossless-json's parse gives for `text`, or undefined where this way cannot tell it:
 * a text the engine refuses (lossless-json then gives its own error), a scalar document, an object
 * key that spells an array index (the engine lists those first, so the value's order is not the
 * text's), a key that an object repeats (the engine keeps the last), or no layout module.
 */
export function parseThroughEngine(text: string): { value: unknown } | undefined {
  const finish = readThroughEngine(text)
  const found = finish && numbersOf(text)
  return found ? finish(found) : undefined
}

/**
 * `parseThroughEngine` in two steps, for a caller that has the numbers found elsewhere: the engine
 * reads the text now, and the answered function makes its numbers lossless from what `numbersOf`
 * finds in the same text (undefined where `parseThroughEngine` would answer undefined). Undefined
 * at once where the engine refuses the text or it is a scalar.
 */
export function readThroughEngine(text: string): ((found: NumbersFound) => { value: unknown } | undefined) | undefined {
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch {
    return undefined
  }
  if (typeof value !== 'object' || value === null) return undefined
  const read = value
  return (found) => withTextNumbers(read, text, found)
}

/** The engine's value of `text` with each number the lossless number of its own text. */
function withTextNumbers(value: object, text: string, found: NumbersFound): { value: unknown } | undefined {
  const { at } = found
  const count = at.length / 2
  let next = 0
  let keys = 0
  const take = (): LosslessNumber | undefined => {
    if (next >= count) return undefined
    const from = at[2 * next]
    const number = numberOfToken(text.slice(from, from + at[2 * next + 1]))
    next++
    return number
  }
  // The value's members in the text's order: the n-th number met is the n-th number of the text.
  // (`for in` lists an object's own keys as Object.keys does, and reads them fastest.)
  const walk = (v: object): void => {
    if (Array.isArray(v)) {
      for (let k = 0; k < v.length; k++) {
        const item: unknown = v[k]
        if (typeof item === 'number') v[k] = take()
        else if (typeof item === 'object' && item !== null) walk(item)
      }
      return
    }
    const holder = v as Record<string, unknown>
    for (const key in holder) {
      keys++
      const item = holder[key]
      if (typeof item === 'number') {
        // An own "__proto__" member is a data property; defining it keeps it one.
        if (key === '__proto__') Object.defineProperty(holder, key, { value: take(), writable: true, enumerable: true, configurable: true })
        else holder[key] = take()
      } else if (typeof item === 'object' && item !== null) walk(item)
    }
  }
  try {
    walk(value)
  } catch (err) {
    // Deeper than the stack holds: the program's own way reads it without recursion.
    if (err instanceof RangeError) return undefined
    throw err
  }
  if (next !== count || keys !== found.keys) return undefined
  noteKeysSpelledOnce(value)
  if (!found.lookalike) noteFreeOfLookalikes(value)
  return { value }
}
