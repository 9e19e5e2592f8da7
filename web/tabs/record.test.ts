import { describe, expect, it } from 'vitest'
import { BLOB_TEXT_MIN_CHARS, buildRecord, MAX_STORED_TEXT_CHARS, storedForm, textPieces, withTextRead, BLOB_PIECE_CHARS } from './record'
import { TREE_MAX_DEPTH } from '../json/depth'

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
    let pauses = 0
    const stored = await storedForm(record, async () => {
      pauses++
    })
    expect(stored.text instanceof Blob).toBe(blob)
    // A long text is copied a piece at a time, with a pause before each piece.
    expect(pauses).toBe(blob ? Math.ceil(text.length / BLOB_PIECE_CHARS) : 0)
    const depths: boolean[] = []
    expect(await withTextRead(stored, (tooDeep) => depths.push(tooDeep))).toEqual(record)
    // A text read from its bytes says from them how deep it nests.
    expect(depths).toEqual(blob ? [false] : [])
  })

  // A leading U+FEFF is a character of the document (a file opened with two marks keeps one).
  it.each([
    { what: 'one leading mark', text: '\uFEFF' + long },
    { what: 'two leading marks', text: '\uFEFF\uFEFF' + long },
    { what: 'a mark only inside', text: long + '\uFEFF' },
    { what: 'a mark first and a long text of plain ASCII', text: '\uFEFF' + 'x'.repeat(BLOB_TEXT_MIN_CHARS) },
  ])('a long text stored as a Blob keeps its marks: $what', async ({ text }) => {
    const record = buildRecord({ name: 'a', path: null, mode: 'text', dirty: true, lastText: text }).record
    const stored = await storedForm(record)
    expect(stored.text instanceof Blob).toBe(true)
    const read = (await withTextRead(stored)) as { text: string }
    expect(read.text.length).toBe(text.length)
    expect(read.text === text).toBe(true)
  })

  it('a stored text too deep for the tree says so as it is read', async () => {
    const deep = '['.repeat(TREE_MAX_DEPTH + 1) + ']'.repeat(TREE_MAX_DEPTH + 1) + ' '.repeat(BLOB_TEXT_MIN_CHARS)
    const record = buildRecord({ name: 'a', path: null, mode: 'text', dirty: true, lastText: deep }).record
    const depths: boolean[] = []
    expect(await withTextRead(await storedForm(record), (tooDeep) => depths.push(tooDeep))).toEqual(record)
    expect(depths).toEqual([true])
  })

  it.each([
    { what: 'even pieces', text: 'abcdef', size: 2, pieces: ['ab', 'cd', 'ef'] },
    { what: 'a shorter last piece', text: 'abcde', size: 2, pieces: ['ab', 'cd', 'e'] },
    { what: 'a pair is never cut', text: 'a\u{1F600}b\u{1F600}', size: 2, pieces: ['a', '\u{1F600}', 'b', '\u{1F600}'] },
    { what: 'a pair at the end of a piece stays whole', text: 'ab\u{1F600}', size: 3, pieces: ['ab', '\u{1F600}'] },
    { what: 'an empty text', text: '', size: 2, pieces: [] },
  ])('a long text is cut into pieces: $what', ({ text, size, pieces }) => {
    const got = textPieces(text, size)
    expect(got).toEqual(pieces)
    expect(got.some((p) => /^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/.test(p))).toBe(false)
  })

  it('an older record, its text a string, reads as it is', async () => {
    const old = { name: 'a', path: null, mode: 'tree', dirty: false, schema: null, text: '[1]' }
    expect(await withTextRead(old)).toBe(old)
    expect(await withTextRead('not a record')).toBe('not a record')
  })
})
