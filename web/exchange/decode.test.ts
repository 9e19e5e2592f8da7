import { describe, expect, it } from 'vitest'
import { decodeText, isCsvName } from './decode'

const bytes = (...b: number[]) => new Uint8Array(b)
// "{"д":1}" in each encoding
const utf8 = [0x7b, 0x22, 0xd0, 0xb4, 0x22, 0x3a, 0x31, 0x7d]
const utf16le = [0x7b, 0, 0x22, 0, 0x34, 0x04, 0x22, 0, 0x3a, 0, 0x31, 0, 0x7d, 0]
const utf16be = [0, 0x7b, 0, 0x22, 0x04, 0x34, 0, 0x22, 0, 0x3a, 0, 0x31, 0, 0x7d]

describe('decodeText', () => {
  it.each([
    { what: 'UTF-8 without a mark', input: bytes(...utf8), text: '{"д":1}' },
    { what: 'UTF-8 with its mark dropped', input: bytes(0xef, 0xbb, 0xbf, ...utf8), text: '{"д":1}' },
    { what: 'UTF-16 LE by its mark', input: bytes(0xff, 0xfe, ...utf16le), text: '{"д":1}' },
    { what: 'UTF-16 BE by its mark', input: bytes(0xfe, 0xff, ...utf16be), text: '{"д":1}' },
    { what: 'bad UTF-8 as U+FFFD', input: bytes(0x61, 0xc0, 0xff, 0x62), text: 'a\ufffd\ufffdb' },
    { what: 'a cut-off sequence at the end', input: bytes(0x61, 0xd0), text: 'a\ufffd' },
    { what: 'nothing', input: bytes(), text: '' },
    { what: 'a lone FF byte', input: bytes(0xff), text: '\ufffd' },
    { what: 'an odd UTF-16 tail', input: bytes(0xff, 0xfe, 0x41, 0x00, 0x42), text: 'A\ufffd' },
    { what: 'an ArrayBuffer', input: bytes(0xef, 0xbb, 0xbf, 0x31).buffer, text: '1' },
    { what: 'an array of numbers', input: [0xef, 0xbb, 0xbf, 0x32], text: '2' },
  ])('decodes $what', ({ input, text }) => {
    expect(decodeText(input)).toBe(text)
  })

  it('decodes a view into a larger buffer from its own offset', () => {
    const whole = bytes(0x78, 0xef, 0xbb, 0xbf, 0x31, 0x78)
    expect(decodeText(new DataView(whole.buffer, 1, 4))).toBe('1')
  })

  it.each([
    { label: 'utf-8', input: bytes(0xef, 0xbb, 0xbf, ...utf8), text: '{"д":1}' },
    { label: 'UTF-8', input: bytes(...utf8), text: '{"д":1}' },
    { label: 'utf-16le', input: bytes(0xff, 0xfe, ...utf16le), text: '{"д":1}' },
    { label: 'utf-16le', input: bytes(...utf16le), text: '{"д":1}' },
    { label: 'utf-16be', input: bytes(0xfe, 0xff, ...utf16be), text: '{"д":1}' },
    // A label wins over a mark of another encoding, which is then just bytes.
    { label: 'utf-8', input: bytes(0xff, 0xfe, 0x41, 0x00), text: '\ufffd\ufffdA\u0000' },
    { label: 'windows-1251', input: bytes(0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2, 0x2c, 0x88), text: 'Привет,€' },
    // Windows-1251 has no mark: EF BB BF are the letters "п»ї".
    { label: 'windows-1251', input: bytes(0xef, 0xbb, 0xbf), text: 'п»ї' },
    { label: 'no-such-label', input: bytes(0xef, 0xbb, 0xbf, ...utf8), text: '{"д":1}' },
  ])('decodes with the label $label', ({ label, input, text }) => {
    expect(decodeText(input, label)).toBe(text)
  })
})

describe('isCsvName', () => {
  it.each([
    { name: 'data.csv', type: undefined, csv: true },
    { name: 'Data.CSV', type: '', csv: true },
    { name: 'table.TsV', type: null, csv: true },
    { name: 'data.txt', type: 'text/csv', csv: true },
    { name: 'data.json', type: 'Text/CSV; charset=windows-1251', csv: true },
    { name: 'x', type: 'text/tab-separated-values', csv: true },
    { name: 'data.json', type: 'application/json', csv: false },
    { name: 'data.csv.json', type: '', csv: false },
    { name: 'csv', type: '', csv: false },
    { name: 'data.csvx', type: '', csv: false },
    { name: '', type: 'text/plain', csv: false },
    { name: undefined, type: undefined, csv: false },
  ])('$name with type $type: $csv', ({ name, type, csv }) => {
    expect(isCsvName(name, type)).toBe(csv)
  })
})
