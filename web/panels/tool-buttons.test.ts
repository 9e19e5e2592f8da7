import { describe, expect, it } from 'vitest'
import type { Command, ToolbarPlace } from '../base/features'
import { toolbarOrder } from './tool-buttons'

const cmd = (id: string, toolbar?: ToolbarPlace): Command => ({ id, key: id, toolbar, run: () => {} })

describe('toolbarOrder', () => {
  it.each([
    ['the file section first, whatever the order of contributions',
      [cmd('a', { section: 'document' }), cmd('b', { section: 'file' }), cmd('c', { section: 'document' })], ['b', 'a', 'c']],
    ['a command goes before the one it names',
      [cmd('a', { section: 'document' }), cmd('c', { section: 'document' }), cmd('b', { section: 'document', before: 'c' })], ['a', 'b', 'c']],
    ['naming one of another section or none, it goes last of its own',
      [cmd('f', { section: 'file' }), cmd('a', { section: 'document', before: 'f' }), cmd('b', { section: 'document' })], ['f', 'b', 'a']],
    ['a command without a place on the bar is left out',
      [cmd('a'), cmd('b', { section: 'file' })], ['b']],
  ])('%s', (_name, commands, ids) => {
    expect(toolbarOrder(commands).map((c) => c.id)).toEqual(ids)
  })
})
