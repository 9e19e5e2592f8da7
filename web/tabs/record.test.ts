import { describe, expect, it } from 'vitest'
import { BLOB_TEXT_MIN_CHARS, buildRecord, MAX_STORED_TEXT_CHARS, storedForm, withTextRead } from './record'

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

describe('the stored form of a record', () => {
  const long = 'é'.repeat(BLOB_TEXT_MIN_CHARS)
  it.each([
    { what: 'a long text goes as a Blob and reads back the same', text: long, blob: true },
    { what: 'a short text stays a string', text: '{"a":1}', blob: false },
    { what: 'a long text with a lone surrogate stays a string, so nothing of it changes', text: long + '\uD800', blob: false },
  ])('$what', async ({ text, blob }) => {
    const record = buildRecord({ name: 'a', path: null, mode: 'text', dirty: true, lastText: text }).record
    const stored = storedForm(record)
    expect(stored.text instanceof Blob).toBe(blob)
    expect(await withTextRead(stored)).toEqual(record)
  })

  it('an older record, its text a string, reads as it is', async () => {
    const old = { name: 'a', path: null, mode: 'tree', dirty: false, schema: null, text: '[1]' }
    expect(await withTextRead(old)).toBe(old)
    expect(await withTextRead('not a record')).toBe('not a record')
  })
})
