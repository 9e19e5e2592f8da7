import { describe, expect, it } from 'vitest'
import { licenseFiles, licenseOf, licenseOfText, noticeText, packageDirOf, readLibrary, repositoryUrl, sortLibraries, tableRows, type Library } from './licenses'

describe('third-party licences', () => {
  it('find the package of a module id', () => {
    const cases: [string, string | null][] = [
      ['/r/node_modules/jsonrepair/lib/esm/index.js', '/r/node_modules/jsonrepair'],
      ['/r/node_modules/@codemirror/view/dist/index.js', '/r/node_modules/@codemirror/view'],
      ['/r/node_modules/a/node_modules/@s/b/x.js?commonjs-es-import', '/r/node_modules/a/node_modules/@s/b'],
      ['C:\\r\\node_modules\\fflate\\esm\\browser.js', 'C:/r/node_modules/fflate'],
      ['/r/web/panels/panel.ts', null],
      ['\0vite/preload-helper.js', null],
      ['/r/node_modules/@scope', null],
    ]
    for (const [id, dir] of cases) expect(packageDirOf(id), id).toBe(dir)
  })

  it('turn repository fields into addresses', () => {
    const cases: [unknown, string | null][] = [
      [{ type: 'git', url: 'git+https://github.com/a/b.git' }, 'https://github.com/a/b'],
      ['git://github.com/a/b.git', 'https://github.com/a/b'],
      ['git@gitlab.com:a/b.git', 'https://gitlab.com/a/b'],
      ['github:a/b', 'https://github.com/a/b'],
      ['a/b', 'https://github.com/a/b'],
      ['bitbucket:a/b', 'https://bitbucket.org/a/b'],
      ['https://code.example.org/x/y', 'https://code.example.org/x/y'],
      [{}, null],
      ['', null],
    ]
    for (const [field, url] of cases) expect(repositoryUrl(field), JSON.stringify(field)).toBe(url)
    expect([licenseOf({ license: 'MIT' }), licenseOf({ license: { type: 'ISC' } }),
      licenseOf({ licenses: [{ type: 'MIT' }, { type: 'Apache-2.0' }] }), licenseOf({})])
      .toEqual(['MIT', 'ISC', 'MIT OR Apache-2.0', 'UNKNOWN'])
    expect(licenseFiles(['README.md', 'LICENSE-MIT', 'package.json', 'license', 'LICENCE.txt', 'COPYING', 'licenses.js.map']))
      .toEqual(['COPYING', 'LICENCE.txt', 'LICENSE-MIT', 'license'])
  })

  it('take the licence from the shipped text when the package declares none', () => {
    const cases: [string, string | null][] = [
      ['ISC License (ISC)\n\nCopyright (c) 2023', 'ISC'],
      ['\n# The MIT License\n\nCopyright', 'MIT'],
      ['MIT License\r\n', 'MIT'],
      ['                                 Apache License\n                           Version 2.0', null],
      ['Copyright (c) 2020\nPermission is hereby granted', null],
      ['', null],
    ]
    for (const [text, license] of cases) expect(licenseOfText(text), JSON.stringify(text)).toBe(license)
    // csv42's package.json names no licence; its LICENSE.md is the ISC licence.
    expect(readLibrary('node_modules/csv42').license).toBe('ISC')
  })

  const lib = (name: string, version = '1.0.0', extra: Partial<Library> = {}): Library =>
    ({ name, version, license: 'MIT', repository: `https://example.org/${name}`, text: `text of ${name}`, ...extra })

  it('write the notice file and the table in name order', () => {
    const libs = sortLibraries([lib('zeta'), lib('@scope/a'), lib('alpha', '2.0.0'), lib('alpha', '10.0.0'), lib('zeta')])
    expect(libs.map((l) => `${l.name}@${l.version}`)).toEqual(['@scope/a@1.0.0', 'alpha@10.0.0', 'alpha@2.0.0', 'zeta@1.0.0'])
    const rule = '-'.repeat(70)
    expect(noticeText('Velmor', libs.slice(0, 1)).split('\n')).toEqual([
      'Velmor — third-party open-source software notices',
      '='.repeat(49),
      rule, '@scope/a@1.0.0 — MIT', 'https://example.org/@scope/a', rule, '', 'text of @scope/a', '', '',
    ])
    expect(tableRows([lib('<b>', '1', { repository: 'https://x.org/?a="1"&b' })])).toBe(
      '<tr><td><a href="https://x.org/?a=&#34;1&#34;&#38;b">&#60;b&#62;</a></td><td>1</td><td>MIT</td></tr>')
  })
})
