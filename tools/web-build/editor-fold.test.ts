import { describe, expect, it } from 'vitest'
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname, join } from 'node:path'
import { COMPONENT, isComponentEntry, patchFoldQuery } from './editor-fold'

const SERVICE = 'function he(){return Ln.of((e,n,t)=>{var o=Fn(e,e.doc.length,1/0);if(!o||o.length<t)return null;return o})}'

describe('the fold query of the editor component', () => {
  it('hands the query our tree with the state and the line end, importing it once', () => {
    const out = patchFoldQuery(`var x=1;${SERVICE}`, '9.9.9', '/src/fold.ts')
    expect(out).toEqual({
      code: 'import { foldQueryTree as __velmorFoldQueryTree } from "/src/fold.ts";\n' +
        'var x=1;function he(){return Ln.of((e,n,t)=>{var o=__velmorFoldQueryTree(e,t);if(!o||o.length<t)return null;return o})}',
    })
  })

  it.each([
    { what: 'no such call', code: 'var x=1', found: 0 },
    { what: 'a call with a time limit', code: SERVICE.replace('1/0', '50'), found: 0 },
    { what: 'two such calls', code: SERVICE + SERVICE, found: 2 },
  ])('fails, naming the version, for $what', ({ code, found }) => {
    const out = patchFoldQuery(code, '9.9.9')
    expect(out).toHaveProperty('error')
    expect((out as { error: string }).error).toContain(`${COMPONENT} 9.9.9`)
    expect((out as { error: string }).error).toContain(`found ${found}`)
  })

  it('finds the call exactly once in the installed component', () => {
    const require = createRequire(import.meta.url)
    const entry = require.resolve(COMPONENT)
    expect(isComponentEntry(entry)).toBe(true)
    const version = (JSON.parse(readFileSync(join(dirname(entry), 'package.json'), 'utf8')) as { version: string }).version
    expect(patchFoldQuery(readFileSync(entry, 'utf8'), version)).toHaveProperty('code')
  })

  it.each([
    ['/w/node_modules/vanilla-jsoneditor/index.js', true],
    ['C:\\w\\node_modules\\vanilla-jsoneditor\\index.js?v=1', true],
    ['/w/node_modules/vanilla-jsoneditor/standalone.js', false],
    ['/w/node_modules/other/node_modules/vanilla-jsoneditor-x/index.js', false],
  ])('tells the entry module by its id: %s', (id, yes) => {
    expect(isComponentEntry(id)).toBe(yes)
  })
})
