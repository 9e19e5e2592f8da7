import { describe, expect, it } from 'vitest'
import { isPristine, samePath, suffixName, untitledName } from './names'

describe('tab names', () => {
  it.each([
    ['data.json', 'data (copy).json'],
    ['a.tar.gz', 'a.tar (copy).gz'],
    ['Untitled 2', 'Untitled 2 (copy)'],
    ['notes.markdown', 'notes.markdown (copy)'],
    ['report.final.json', 'report.final (copy).json'],
  ])('suffixName(%s)', (name, want) => expect(suffixName(name, 'copy')).toBe(want))

  it('the untitled name is the smallest free number', () => {
    expect(untitledName(['Untitled 1', 'Untitled 3'], (n) => `Untitled ${n}`)).toBe('Untitled 2')
    expect(untitledName([], (n) => `Untitled ${n}`)).toBe('Untitled 1')
  })

  it.each([
    ['C:\\Data\\a.json', 'c:\\data\\A.JSON', true],
    ['C:/Data/a.json', 'c:/data/A.JSON', false],
    ['/home/a.json', '/home/A.json', false],
    ['/home/a.json', '/home/a.json', true],
    ['', '', false],
  ])('samePath(%s, %s) is %s', (a, b, want) => expect(samePath(a, b)).toBe(want))

  it('a clean tab without path holding only spaces is pristine', () => {
    expect(isPristine({ dirty: false, lastText: ' \n ' })).toBe(true)
    expect(isPristine({ dirty: true, lastText: '' })).toBe(false)
    expect(isPristine({ dirty: false, lastText: '', path: '/a' })).toBe(false)
    expect(isPristine({ dirty: false, lastText: '{}' })).toBe(false)
  })
})
