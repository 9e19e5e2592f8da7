import { describe, expect, it } from 'vitest'
import { csvImportName, exportName, nameFromAddress, safeFileName, withJsonExtension } from './names'

describe('withJsonExtension', () => {
  it.each([
    ['notes.txt', 'notes.txt'],
    ['notes', 'notes.json'],
    ['data.JSON', 'data.JSON'],
    ['archive.backup2024', 'archive.backup2024.json'],
    ['archive.backup24', 'archive.backup24'],
    ['file.д', 'file.д.json'],
    ['ends.', 'ends..json'],
    ['report.v2.x_y', 'report.v2.x_y.json'],
    ['', '.json'],
  ])('%s -> %s', (name, saved) => {
    expect(withJsonExtension(name)).toBe(saved)
  })
})

describe('nameFromAddress', () => {
  it.each([
    ['https://example.org/data/items.json', 'items.json'],
    ['https://example.org/reports/2024/', '2024'],
    ['https://example.org/', 'document.json'],
    ['https://example.org', 'document.json'],
    ['https://example.org/a//b.json?x=/c.json#/d.json', 'b.json'],
    ['https://example.org/%D0%B4.json', 'д.json'],
    ['https://example.org/%E0%A4%A.json', 'document.json'],
    ['https://example.org/bad%ZZ.json', 'document.json'],
    ['not an address', 'document.json'],
    ['/relative/path.json', 'document.json'],
    ['', 'document.json'],
  ])('%s -> %s', (address, name) => {
    expect(nameFromAddress(address)).toBe(name)
  })

  it.each([
    ['a separator spelled out', 'https://example.org/..%2F..%2Fetc%2Fpasswd', '._._etc_passwd'],
    ['a backslash spelled out', 'https://example.org/dir%5Cfile.json', 'dir_file.json'],
    ['a lone parent piece', 'https://example.org/%2E%2E', 'document.json'],
    ['only dots', 'https://example.org/x/%2E%2E%2E', 'document.json'],
    ['NUL and control characters', 'https://example.org/a%00b%0Ac%7F.json', 'a_b_c_.json'],
    ['Windows stream and reserved characters', 'https://example.org/a%3Ab%3F%2A%7C%3C%3E%22.json', 'a_b______.json'],
    ['blanks only', 'https://example.org/%20%20', 'document.json'],
    ['dots inside a name', 'https://example.org/v1...2.json', 'v1.2.json'],
  ])('reduces %s to one safe piece', (_what, address, name) => {
    expect(nameFromAddress(address)).toBe(name)
  })

  it('keeps ordinary names whole', () => {
    expect(safeFileName('Отчёт за май (итог).json')).toBe('Отчёт за май (итог).json')
    expect(safeFileName('.hidden')).toBe('.hidden')
  })
})

describe('csvImportName and exportName', () => {
  it.each([
    ['Sales.TSV', 'Sales.json'], [undefined, 'data.json'], ['report.csv.txt', 'report.csv.json'],
    ['x.json.csv', 'x.json'], ['notes', 'notes.json'], ['X.JSON.tsv', 'X.JSON'],
  ])('imports %j as %j', (name, doc) => {
    expect(csvImportName(name)).toBe(doc)
  })

  it.each([
    ['data.JSON', '.csv', 'data.csv'], ['', '.xlsx', 'data.xlsx'], ['a.json.json', '.csv', 'a.json.csv'], ['report', '.xlsx', 'report.xlsx'],
  ] as const)('exports %j with %s as %j', (name, ext, file) => {
    expect(exportName(name, ext)).toBe(file)
  })
})
