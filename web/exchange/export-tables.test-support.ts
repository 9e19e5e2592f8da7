/** Rows with a value that is plain in one row and nested in another, and the table that the CSV
 * and the XLSX export must both give for them: every value written, in one column each. */
export interface ExportTable {
  what: string
  rows: unknown[]
  /** Whether arrays are spread into columns too. */
  arrays: boolean
  header: string[]
  /** Per row, the value of each column; undefined for an empty cell. */
  cells: (string | number | boolean | undefined)[][]
}

export const MIXED_VALUE_TABLES: ExportTable[] = [
  {
    what: 'a plain value beside nested ones after a first null',
    rows: [{ b: null }, { b: 'x' }, { b: { c: 1 } }],
    arrays: false,
    header: ['b', 'b.c'],
    cells: [[undefined, undefined], ['x', undefined], [undefined, 1]],
  },
  {
    what: 'the same among other columns, in the order first met',
    rows: [{ a: 1, b: null }, { b: 'x', d: true }, { b: { c: 2.5, e: 'deep' } }],
    arrays: false,
    header: ['a', 'b', 'b.c', 'b.e', 'd'],
    cells: [[1, undefined, undefined, undefined, undefined], [undefined, 'x', undefined, undefined, true], [undefined, undefined, 2.5, 'deep', undefined]],
  },
  {
    what: 'an object where other rows have an array',
    rows: [{ t: [1, 2] }, { t: { k: 'y' } }],
    arrays: true,
    header: ['t[0]', 't[1]', 't.k'],
    cells: [[1, 2, undefined], [undefined, undefined, 'y']],
  },
]
