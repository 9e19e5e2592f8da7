import { execFileSync } from 'node:child_process'
import { describe, expect, it } from 'vitest'
import { detectCsvEncoding, parseCsv, parseCsvValue, resolveDelimiter, sniffDelimiter } from './csv-import'

const opts = { header: true, delimiter: ',', nested: true, types: true }

describe('sniffDelimiter', () => {
  it.each([
    ['a,b;c;d\n1,2', ';'],
    ['a|b,c', ','],
    ['"x;y",z,w\n', ','],
    ['\na;b;c', ','],
    ['', ','],
    ['a\tb\tc\r\n1,2,3', '\t'],
    ['a|b|c', '|'],
    ['a;b\r1,2,3,4\r', ';'],
  ])('%j -> %j', (text, delimiter) => {
    expect(sniffDelimiter(text)).toBe(delimiter)
  })

  it('reads past a leading byte-order mark when picking "auto"', () => {
    expect(resolveDelimiter('auto', '\ufeffa;b')).toBe(';')
    expect(resolveDelimiter('|', 'a;b')).toBe('|')
  })
})

describe('parseCsvValue', () => {
  it.each([
    ['42', 42], ['-0.5', -0.5], ['1e3', 1000], ['true', true], ['false', false], ['null', null], ['', null],
    ['007', '007'], ['+5', '+5'], ['.5', '.5'], ['1.', '1.'], ['TRUE', 'TRUE'], ['12345678901234567890', '12345678901234567890'],
    ['9007199254740991', 9007199254740991], ['9007199254740993', '9007199254740993'], ['1e400', '1e400'],
    ['0.1000000000000000055511151231257827', '0.1000000000000000055511151231257827'], ['-', '-'], ['12abc', '12abc'],
  ])('unquoted %j -> %j', (text, value) => {
    expect(parseCsvValue(text, false)).toStrictEqual(value)
  })

  it('keeps quoted fields as text, the empty one included', () => {
    expect(parseCsvValue('42', true)).toBe('42')
    expect(parseCsvValue('', true)).toBe('')
  })
})

describe('parseCsv', () => {
  it('types values, quoted ones stay text, with LF and CR LF and quoted line breaks', () => {
    const text = 'id,name,ok,note\r\n1,"Ann ""A""",,true\n"2",Bob,false,""\n3,"a\r\nb",null,x\n'
    expect(parseCsv(text, opts)).toEqual([
      { id: 1, name: 'Ann "A"', ok: null, note: true },
      { id: '2', name: 'Bob', ok: false, note: '' },
      { id: 3, name: 'a\r\nb', ok: null, note: 'x' },
    ])
  })

  it('keeps every field as text with types off', () => {
    expect(parseCsv('a,b,c\n1,,null\n', { ...opts, types: false })).toEqual([{ a: '1', b: '', c: 'null' }])
  })

  it('names fields without a header, numbers repeated names, and builds nested values', () => {
    expect(parseCsv('1,2', { ...opts, header: false })).toEqual([{ 'Field 0': 1, 'Field 1': 2 }])
    expect(parseCsv('a,a,a\n1,2,3', opts)).toEqual([{ a: 1, a_1: 2, a_2: 3 }])
    expect(parseCsv('id,address.city,tags[0],tags[1]\n1,Omsk,x,y', opts))
      .toEqual([{ id: 1, address: { city: 'Omsk' }, tags: ['x', 'y'] }])
    expect(parseCsv('address.city\nOmsk', { ...opts, nested: false })).toEqual([{ 'address.city': 'Omsk' }])
  })

  it('ignores a leading byte-order mark and gives an empty record for an empty line', () => {
    expect(parseCsv('\ufeffa\n1\n\n2', opts)).toEqual([{ a: 1 }, {}, { a: 2 }])
  })

  // csv42 alone drops an empty last field and reads bare CRs as part of a field.
  it.each([
    ['an empty last field before CR LF', 'id;name;note\r\n1;Ann;\r\n', [{ id: 1, name: 'Ann', note: null }]],
    ['an empty last field at the end of the text', 'id;name;note\n1;Ann;', [{ id: 1, name: 'Ann', note: null }]],
    ['two empty fields, the last one among them', 'a;b\r\n;\r\n', [{ a: null, b: null }]],
    ['an empty last name in the header', 'a;\n1;2\n', [{ a: 1, '': 2 }]],
    ['CR line ends', 'id;name;note\r1;Ann;x\r2;Bob;\r', [{ id: 1, name: 'Ann', note: 'x' }, { id: 2, name: 'Bob', note: null }]],
    ['a CR inside a quoted field, with CR line ends', 'a;b\r"x\ry;";2\r', [{ a: 'x\ry;', b: 2 }]],
    ['a delimiter before a line end inside a quoted field', 'a;b\n"x;\n";2\n', [{ a: 'x;\n', b: 2 }]],
    ['a quote inside an unquoted field', 'a;b\r5" tall;\r', [{ a: '5" tall', b: null }]],
    ['an empty line among CR line ends', 'a\r1\r\r2\r', [{ a: 1 }, {}, { a: 2 }]],
  ])('reads %s', (_what, text, rows) => {
    expect(parseCsv(text, { ...opts, delimiter: ';' })).toEqual(rows)
  })

  it('keeps the empty last field as the empty text with types off, and as a field without a header', () => {
    expect(parseCsv('a;b\n1;\n', { ...opts, delimiter: ';', types: false })).toEqual([{ a: '1', b: '' }])
    expect(parseCsv('1;', { ...opts, delimiter: ';', header: false })).toEqual([{ 'Field 0': 1, 'Field 1': null }])
  })

  it.each([
    ['an unclosed quote', 'a\n"x', /end quote/],
    ['a name with an unclosed bracket', 'a[0\n1', /Invalid JSON path/],
    ['a name with an unclosed bracket, nested off', 'a[0\n1', /Invalid JSON path/],
  ])('fails on %s with the library\'s message', (_what, text, message) => {
    expect(() => parseCsv(text, { ...opts, nested: !_what.includes('nested off') })).toThrow(message)
  })

  // Expected as the JSON text a tab gets: an own "__proto__" key shows there, a prototype does not.
  it.each([
    { header: '__proto__.polluted', nested: true, json: '{"__proto__":{"polluted":1}}' },
    { header: 'constructor.prototype.x', nested: true, json: '{"constructor":{"prototype":{"x":1}}}' },
    { header: '__proto__', nested: true, json: '{"__proto__":1}' },
    { header: '__proto__', nested: false, json: '{"__proto__":1}' },
    { header: '__proto__.polluted', nested: false, json: '{"__proto__.polluted":1}' },
    { header: 'toString,valueOf', nested: true, json: '{"toString":1,"valueOf":1}' },
  ])('builds $header (nested $nested) from own keys and leaves every prototype alone', ({ header, nested, json }) => {
    const rows = parseCsv(header + '\n1,1', { ...opts, nested })
    expect(JSON.stringify(rows)).toBe('[' + json + ']')
    expect(Object.getPrototypeOf(rows[0])).toBe(Object.prototype)
    const probe: Record<string, unknown> = {}
    expect([probe.polluted, probe.x]).toEqual([undefined, undefined])
  })

  it('fails as the library does when a name nests into a plain value', () => {
    expect(() => parseCsv('a,a.b\n1,2', opts)).toThrow(TypeError)
  })
})

describe('detectCsvEncoding', () => {
  const win1251 = execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP1251'], { input: 'id;город\n1;Омск\n' })

  it.each([
    { what: 'valid UTF-8', bytes: new TextEncoder().encode('a;б'), encoding: 'utf-8', text: 'a;б' },
    { what: 'UTF-8 with a mark', bytes: new Uint8Array([0xef, 0xbb, 0xbf, 0x61]), encoding: 'utf-8', text: 'a' },
    { what: 'Windows-1251 from iconv', bytes: new Uint8Array(win1251), encoding: 'windows-1251', text: 'id;город\n1;Омск\n' },
    { what: 'UTF-16 LE with a mark', bytes: new Uint8Array([0xff, 0xfe, 0x31, 0x04, 0x3b, 0x00]), encoding: 'utf-16le', text: 'б;' },
    // Valid UTF-8 that spells U+FFFD itself is still UTF-8.
    { what: 'UTF-8 holding U+FFFD', bytes: new TextEncoder().encode('a\ufffd'), encoding: 'utf-8', text: 'a\ufffd' },
  ])('$what', ({ bytes, encoding, text }) => {
    expect(detectCsvEncoding(bytes)).toEqual({ encoding, text })
  })
})
