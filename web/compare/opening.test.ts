import { describe, expect, it } from 'vitest'
import { LosslessNumber } from 'lossless-json'
import { isContainer } from './diff'
import { openingSteps, TREE_SECTION_ITEMS, type OpenStep } from './opening'

/** The containers the tree draws below (and with) `v`: array items beyond the first section are
 * not drawn, so they are not opened either. */
function* drawnContainers(v: unknown, path: string[] = []): Generator<[string[], object]> {
  if (!isContainer(v)) return
  yield [path, v]
  const children = Array.isArray(v) ? v.slice(0, TREE_SECTION_ITEMS).map((x, i) => [String(i), x] as const) : Object.entries(v)
  for (const [k, child] of children) yield* drawnContainers(child, [...path, k])
}

/** What the component's `expand` leaves open: the path and the containers above it, and with
 * `whole` every drawn container below it. */
function applySteps(doc: unknown, steps: OpenStep[]): Set<string> {
  const open = new Set<string>()
  for (const { path, whole } of steps) {
    for (let i = 0; i <= path.length; i++) open.add(JSON.stringify(path.slice(0, i)))
    if (!whole) continue
    let at: unknown = doc
    for (const k of path) at = (at as Record<string, unknown>)[k]
    for (const [p] of drawnContainers(at, path)) open.add(JSON.stringify(p))
  }
  return open
}

/** The nodes a whole step draws: each drawn value below it, itself included. */
function drawnNodes(v: unknown): number {
  if (!isContainer(v)) return 1
  const children = Array.isArray(v) ? v.slice(0, TREE_SECTION_ITEMS) : Object.values(v)
  return 1 + children.reduce<number>((n, c) => n + drawnNodes(c), 0)
}

const record = (i: number) => ({ id: i, tags: ['a', 'b'], address: { city: 'x', zip: String(i) }, history: [{ at: i }, { at: i + 1 }] })
const records = (n: number) => Array.from({ length: n }, (_, i) => record(i))

describe('openingSteps', () => {
  it.each([
    ['a scalar root', 'text', []],
    ['a lossless number root', new LosslessNumber('1.50'), []],
    ['an empty object', {}, [{ path: [], whole: true }]],
    ['a small document', { a: [1, { b: 2 }] }, [{ path: [], whole: true }]],
  ])('plans %s in one step or none', (_name, doc, steps) => {
    expect([...openingSteps(doc)]).toEqual(steps)
  })

  it.each([
    ['records', records(50)],
    ['an array longer than the drawn section', records(250)],
    ['an object of arrays of objects', { a: records(30), b: { c: records(12), d: [[1, [2, [3]]]] }, e: 'x' }],
    ['a wide flat object', Object.fromEntries(Array.from({ length: 500 }, (_, i) => ['k' + i, i]))],
  ])('opens what opening every path opens, top first, in steps of few nodes: %s', (_name, doc) => {
    const steps = [...openingSteps(doc)]
    const every = applySteps(doc, [{ path: [], whole: true }])
    expect(applySteps(doc, steps)).toEqual(every)
    // Every step but the last (the whole document, by then open) draws a bounded piece.
    for (const { path, whole } of steps.slice(0, -1)) {
      let at: unknown = doc
      for (const k of path) at = (at as Record<string, unknown>)[k]
      if (whole) expect(drawnNodes(at)).toBeLessThanOrEqual(40)
    }
    expect(steps.at(-1)).toEqual({ path: [], whole: true })
    // Document order: each path comes after the paths that precede it in the document.
    const order = [...drawnContainers(doc)].map(([p]) => JSON.stringify(p))
    const at = steps.slice(0, -1).map((s) => order.indexOf(JSON.stringify(s.path)))
    expect(at).toEqual([...at].sort((x, y) => x - y))
  })

  it('plans the records of a compare one step each, after the root', () => {
    const steps = [...openingSteps(records(50))]
    expect(steps[0]).toEqual({ path: [], whole: false })
    expect(steps.slice(1, 4)).toEqual([{ path: ['0'], whole: true }, { path: ['1'], whole: true }, { path: ['2'], whole: true }])
    expect(steps).toHaveLength(52)
  })

  it('plans a document nested deeper than the call stack', () => {
    let deep: unknown = 1
    for (let i = 0; i < 20_000; i++) deep = [deep, i]
    // Taken one at a time, as the opening takes them; the tree draws no more than 1,000 levels.
    const steps = openingSteps(deep)
    const first = Array.from({ length: 3 }, () => steps.next().value)
    expect(first).toEqual([{ path: [], whole: false }, { path: ['0'], whole: false }, { path: ['0', '0'], whole: false }])
  })
})
