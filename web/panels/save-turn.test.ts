import { describe, expect, it } from 'vitest'
import { takeSaveTurn, type SaveTurns } from './save-turn'

describe('takeSaveTurn', () => {
  it.each([
    // The order the writes land in, by the order the saves began; which answers speak for the file.
    { landing: [1, 2, 3], speaks: [true, true, true] },
    { landing: [2, 1], speaks: [true, false] },
    { landing: [3, 1, 2], speaks: [true, false, false] },
    { landing: [1, 3, 2], speaks: [true, true, false] },
  ])('writes landing in the order $landing', ({ landing, speaks }) => {
    const doc: SaveTurns = {}
    const turns = landing.map(() => takeSaveTurn(doc))
    expect(landing.map((n) => turns[n - 1]())).toEqual(speaks)
  })

  it('a save that failed takes no turn from a later one', () => {
    const doc: SaveTurns = {}
    takeSaveTurn(doc) // its write fails: never landed
    const second = takeSaveTurn(doc)
    expect(second()).toBe(true)
    expect(takeSaveTurn(doc)()).toBe(true)
  })
})
