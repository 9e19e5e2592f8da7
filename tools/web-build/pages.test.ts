import { expect, it } from 'vitest'
import { expandIncludes } from './pages'

it('pages take in their partials, nested ones included', () => {
  const partials: Record<string, string> = { head: '<meta charset="utf-8">\n', header: '<nav><!--#include tools--></nav>', tools: '<a>x</a>' }
  const read = (name: string) => {
    if (!Object.hasOwn(partials, name)) throw new Error(`no ${name}`)
    return partials[name]
  }
  expect(expandIncludes('<head><!--#include head--></head><!--#include header-->', read))
    .toBe('<head><meta charset="utf-8"></head><nav><a>x</a></nav>')
  expect(() => expandIncludes('<!--#include missing-->', read)).toThrow('no missing')
  expect(() => expandIncludes('<!--#include loop-->', () => '<!--#include loop-->')).toThrow(/levels deep/)
})
