import { afterEach, describe, expect, it } from 'vitest'
import { setLang } from '../i18n/i18n'
import { choiceOf, fetchSchema, schemaLabel, specFromChoice, type FetchLike } from './schema-spec'

describe('schemaLabel', () => {
  afterEach(() => setLang('ru'))

  it.each([
    ['ru', { source: 'text' }, 'текст схемы'],
    ['en', { source: 'text' }, 'schema text'],
    ['ru', { source: 'other' }, 'документ из другой панели'],
    ['en', { source: 'url', url: 'https://example.test/S.json' }, 'https://example.test/S.json'],
    ['en', null, 'no schema'],
  ] as const)('%s: %j reads %j', (lang, spec, label) => {
    setLang(lang)
    expect(schemaLabel(spec)).toBe(label)
  })
})

describe('the dialog choice', () => {
  it('checks the current source, and nothing for a spec from the other panel', () => {
    expect([null, { source: 'text', text: '{}' }, { source: 'url', url: 'u' }, { source: 'other' }].map((s) => choiceOf(s as never)))
      .toEqual(['none', 'text', 'url', null])
  })

  it.each([
    ['none', null],
    [null, null],
    ['text', { source: 'text', text: ' {"type": "string"} ' }],
    ['url', { source: 'url', url: 'https://example.test/s.json' }],
  ])('%j applies %j', (choice, spec) => {
    expect(specFromChoice(choice, ' {"type": "string"} ', '  https://example.test/s.json \n')).toEqual(spec)
  })
})

describe('fetchSchema', () => {
  const answering = (status: number, body: string) => {
    const calls: Array<[string, RequestInit]> = []
    const fetchFn: FetchLike = async (url, init) => {
      calls.push([url, init])
      return { ok: status >= 200 && status < 300, status, text: async () => body }
    }
    return { calls, fetchFn }
  }

  it('sends no credentials and parses the answer', async () => {
    const { calls, fetchFn } = answering(200, '{"type":"object"}')
    await expect(fetchSchema('https://example.test/s.json', fetchFn)).resolves.toEqual({ type: 'object' })
    expect(calls).toEqual([['https://example.test/s.json', { credentials: 'omit' }]])
  })

  it('reports an unsuccessful answer by its status, and an answer that is not JSON', async () => {
    await expect(fetchSchema('u', answering(404, 'Not found').fetchFn)).rejects.toThrow(/^HTTP 404$/)
    await expect(fetchSchema('u', answering(200, '<html>').fetchFn)).rejects.toThrow(SyntaxError)
  })
})
