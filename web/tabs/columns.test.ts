import { describe, expect, it } from 'vitest'
import { cancelledOrder, dragStarts, inZone, insertionIndex, nthIndex, reorder, resizeWeights, workspaceAction, zoneWidth, type KeyLike } from './columns'

describe('reorder', () => {
  it.each([
    ['a', 3, ['b', 'c', 'a', 'd']],
    ['d', 0, ['d', 'a', 'b', 'c']],
    ['a', undefined, ['b', 'c', 'd', 'a']],
    ['b', 99, ['a', 'c', 'd', 'b']],
  ])('moving %s to %s', (id, index, want) => expect(reorder(['a', 'b', 'c', 'd'], id, index)).toEqual(want))
})

describe('cancelledOrder', () => {
  it.each([
    { what: 'puts a reordered column back', before: ['a', 'b', 'c'], now: ['b', 'c', 'a'], want: ['a', 'b', 'c'] },
    { what: 'keeps a tab made during the drag where it stands', before: ['a', 'b', 'c'], now: ['a', 'c', 'b', 'n'], want: ['a', 'b', 'c', 'n'] },
    { what: 'keeps a new tab between the others', before: ['a', 'b', 'c'], now: ['c', 'n', 'a', 'b'], want: ['a', 'n', 'b', 'c'] },
    { what: 'leaves out a tab closed during the drag', before: ['a', 'b', 'c'], now: ['c', 'a', 'n'], want: ['a', 'c', 'n'] },
    { what: 'changes nothing when nothing moved', before: ['a', 'b'], now: ['a', 'b'], want: ['a', 'b'] },
  ])('$what', ({ before, now, want }) => expect(cancelledOrder(before, now)).toEqual(want))
})

describe('resizeWeights', () => {
  it.each([
    { what: 'clamps the left column at the minimum width', a: 600, s: 1000, c: 2, dx: -500, want: [0.44, 1.56] },
    { what: 'clamps the right column at the minimum width', a: 600, s: 1000, c: 2, dx: 500, want: [1.56, 0.44] },
    { what: 'follows the pointer between the limits', a: 500, s: 1000, c: 1, dx: 100, want: [0.6, 0.4] },
    { what: 'splits a pair narrower than two minimum widths evenly', a: 100, s: 300, c: 1, dx: -90, want: [0.5, 0.5] },
    { what: 'survives a pair with no width at all', a: 0, s: 0, c: 1, dx: 40, want: [0.5, 0.5] },
  ])('$what', ({ a, s, c, dx, want }) => {
    const [l, r] = resizeWeights({ a, s, c }, dx)
    expect(l).toBeCloseTo(want[0], 9)
    expect(r).toBeCloseTo(want[1], 9)
    expect(l).toBeGreaterThan(0)
    expect(r).toBeGreaterThan(0)
  })
})

describe('the new-column zone', () => {
  it.each([[500, 210], [300, 150], [800, 280], [100, 150]])('a last column of %i px gives a zone of %i px', (w, want) =>
    expect(zoneWidth(w)).toBe(want))

  it('takes drops up to 40 px right of it and 20 px below it, edges included', () => {
    const zone = { left: 100, top: 50, right: 300, bottom: 400 }
    expect(inZone(zone, 340, 420)).toBe(true)
    expect(inZone(zone, 100, 50)).toBe(true)
    expect(inZone(zone, 341, 200)).toBe(false)
    expect(inZone(zone, 200, 421)).toBe(false)
    expect(inZone(zone, 99, 200)).toBe(false)
    expect(inZone(zone, 200, 49)).toBe(false)
  })
})

describe('dragging', () => {
  it('starts at 6 px, not at 5 px', () => {
    expect(dragStarts(5, 0)).toBe(false)
    expect(dragStarts(3, 4)).toBe(false)
    expect(dragStarts(6, 0)).toBe(true)
    expect(dragStarts(-4, 5)).toBe(true)
  })

  it('inserts before the first tab whose middle lies right of the pointer', () => {
    expect(insertionIndex([50, 150, 250], 10)).toBe(0)
    expect(insertionIndex([50, 150, 250], 151)).toBe(2)
    expect(insertionIndex([50, 150, 250], 400)).toBe(3)
    expect(insertionIndex([], 400)).toBe(0)
  })
})

describe('workspace keys', () => {
  const key = (over: Partial<KeyLike>): KeyLike => ({ key: '', code: '', ctrlKey: true, metaKey: false, altKey: false, shiftKey: false, ...over })
  it.each([
    ['Ctrl+T in a Russian layout', key({ code: 'KeyT', key: 'е' }), { kind: 'newTab' }],
    ['Cmd+N', key({ code: 'KeyN', key: 'n', ctrlKey: false, metaKey: true }), { kind: 'newTab' }],
    ['Ctrl+W', key({ code: 'KeyW', key: 'ц' }), { kind: 'closeTab' }],
    ['Ctrl+Shift+W', key({ code: 'KeyW', shiftKey: true }), null],
    ['Ctrl+\\', key({ code: 'Backslash', key: '\\' }), { kind: 'moveToNeighbour' }],
    ['Ctrl+the extra backslash key', key({ code: 'IntlBackslash', key: '\\' }), { kind: 'moveToNeighbour' }],
    ['Ctrl+Alt+Left', key({ key: 'ArrowLeft', altKey: true }), { kind: 'focusNeighbour', dir: -1 }],
    ['Ctrl+Alt+Shift+Right', key({ key: 'ArrowRight', altKey: true, shiftKey: true }), null],
    ['Ctrl+Shift+Tab', key({ key: 'Tab', shiftKey: true }), { kind: 'step', dir: -1 }],
    ['Ctrl+Alt+Tab', key({ key: 'Tab', altKey: true }), null],
    ['Ctrl+Page Down', key({ key: 'PageDown' }), { kind: 'step', dir: 1 }],
    ['Ctrl+5', key({ code: 'Digit5', key: '5' }), { kind: 'nth', n: 5 }],
    ['Shift+F8', key({ key: 'F8', ctrlKey: false, shiftKey: true }), { kind: 'gotoDiff', dir: -1 }],
    ['Ctrl+F8', key({ key: 'F8' }), null],
    ['T without Ctrl', key({ code: 'KeyT', key: 't', ctrlKey: false }), null],
  ])('%s', (_what, e, want) => expect(workspaceAction(e)).toEqual(want))

  it.each([[5, 3, -1], [3, 3, 2], [1, 1, 0], [9, 1, 0], [9, 4, 3], [9, 0, -1]])('Ctrl+%i with %i tabs picks index %i', (n, count, want) =>
    expect(nthIndex(n, count)).toBe(want))
})
