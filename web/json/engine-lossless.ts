/** The lossless parse of a large valid document through the engine's own JSON.parse.
 *
 * lossless-json reads a document many times slower than the engine. Where the engine reads the
 * same value but for the numbers, it reads the document here, and each number then becomes the
 * lossless number of its own text, which the layout module finds in the text's order. */
import { LosslessNumber } from 'lossless-json'
import { numbersOf } from './relayout'

interface Frame {
  holder: Record<string, unknown> | unknown[]
  keys: string[] | null
  index: number
}

/**
 * The value lossless-json's parse gives for `text`, or undefined where this way cannot tell it:
 * a text the engine refuses (lossless-json then gives its own error), a scalar document, an object
 * key that spells an array index (the engine lists those first, so the value's order is not the
 * text's), a key that an object repeats (the engine keeps the last), or no layout module.
 */
export function parseThroughEngine(text: string): { value: unknown } | undefined {
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch {
    return undefined
  }
  if (typeof value !== 'object' || value === null) return undefined
  const found = numbersOf(text)
  if (!found) return undefined
  const { at } = found
  const count = at.length / 2
  let next = 0
  let keys = 0
  // The value's members in the text's order, without recursion: the n-th number met is the n-th
  // number of the text.
  const open = (holder: object): Frame => {
    if (Array.isArray(holder)) return { holder, keys: null, index: 0 }
    const own = Object.keys(holder)
    keys += own.length
    return { holder: holder as Record<string, unknown>, keys: own, index: 0 }
  }
  const stack: Frame[] = [open(value)]
  while (stack.length) {
    const frame = stack[stack.length - 1]
    const { holder, keys: names } = frame
    const length = names ? names.length : (holder as unknown[]).length
    if (frame.index >= length) {
      stack.pop()
      continue
    }
    const key = names ? names[frame.index] : frame.index
    frame.index++
    const item = (holder as Record<string | number, unknown>)[key]
    if (typeof item === 'number') {
      if (next >= count) return undefined
      const number = new LosslessNumber(text.slice(at[2 * next], at[2 * next] + at[2 * next + 1]))
      next++
      // An own "__proto__" member is a data property; defining it keeps it one.
      if (key === '__proto__') Object.defineProperty(holder, key, { value: number, writable: true, enumerable: true, configurable: true })
      else (holder as Record<string | number, unknown>)[key] = number
    } else if (typeof item === 'object' && item !== null) {
      stack.push(open(item))
    }
  }
  return next === count && keys === found.keys ? { value } : undefined
}
