import { describe, expect, it } from 'vitest'
import { buildRecord, MAX_STORED_TEXT_CHARS } from './record'

const at = (n: number) => 'x'.repeat(n)

describe('buildRecord', () => {
  it.each([
    { what: 'untitled at the limit keeps its text', path: null, dirty: false, n: MAX_STORED_TEXT_CHARS, text: true, tooBig: false, keeps: true },
    { what: 'untitled one over the limit is not kept', path: null, dirty: false, n: MAX_STORED_TEXT_CHARS + 1, text: false, tooBig: true, keeps: false },
    { what: 'a changed file over the limit is not kept either', path: '/a.json', dirty: true, n: MAX_STORED_TEXT_CHARS + 1, text: false, tooBig: true, keeps: false },
    { what: 'a changed file within the limit keeps its text', path: '/a.json', dirty: true, n: 3, text: true, tooBig: false, keeps: true },
    { what: 'a clean file is stored without text, whatever its size', path: '/a.json', dirty: false, n: MAX_STORED_TEXT_CHARS + 1, text: false, tooBig: false, keeps: true },
  ])('$what', ({ path, dirty, n, text, tooBig, keeps }) => {
    const built = buildRecord({ name: 'a', path, mode: 'text', dirty, lastText: at(n) })
    expect('text' in built.record).toBe(text)
    expect(built.tooBig).toBe(tooBig)
    expect(built.keeps).toBe(keeps)
    expect(built.record).toMatchObject({ name: 'a', path, mode: 'text', dirty, schema: null })
  })
})
