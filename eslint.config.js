import js from '@eslint/js'
import tseslint from 'typescript-eslint'
import globals from 'globals'
import { readdirSync } from 'node:fs'

// The page's layers, lowest first: a folder of web/ imports only folders of the layers below its
// own (type imports, re-exports and \`import()\` included), so the features never reach each other
// and nothing reaches the page's composition. The JSON engine stays free of the DOM: of the layers
// below it, it uses the base and the dictionary only. Tests may import what they test.
const LAYERS = [
  ['base'],
  ['i18n'],
  ['kit'],
  ['json'],
  ['panels'],
  ['exchange', 'compare', 'tabs', 'desktop'],
  ['shell', 'pages'],
]
// A folder of web/ that no layer names would be held to nothing: name it in a layer first.
const unlayered = readdirSync(new URL('./web', import.meta.url), { withFileTypes: true })
  .filter((d) => d.isDirectory() && !LAYERS.flat().includes(d.name)).map((d) => `web/${d.name}`)
if (unlayered.length) throw new Error(`${unlayered.join(', ')}: no layer of eslint.config.js names this folder.`)
const NARROWER = { json: ['base', 'i18n'] }
// The kit reads the dictionary's lookup and nothing else of web/i18n.
const EXTRA = { kit: [{ regex: '^\\.\\./i18n/(?!(i18n|dictionary)$)', message: 'The kit imports only itself, the base and the dictionary.' }] }

function layerRules() {
  const all = LAYERS.flat()
  return all.map((folder) => {
    const level = LAYERS.findIndex((layer) => layer.includes(folder))
    const allowed = NARROWER[folder] ?? LAYERS.slice(0, level).flat()
    const barred = all.filter((f) => f !== folder && !allowed.includes(f))
    const upward = `^\\.\\./(${barred.join('|')})(/|$)`
    const message = allowed.length
      ? `web/${folder} may import only ${allowed.map((f) => `web/${f}`).join(', ')} (the layers below it).`
      : `web/${folder} is the lowest layer: it imports nothing else of web/.`
    return {
      files: [`web/${folder}/**/*.ts`],
      ignores: ['web/**/*.test.ts', 'web/**/*.test-support.ts'],
      rules: {
        'no-restricted-imports': ['error', { patterns: [{ regex: upward, message }, ...(EXTRA[folder] ?? [])] }],
        'no-restricted-syntax': ['error',
          { selector: `ImportExpression[source.value=/${upward.replace(/\//g, '\\/')}/]`, message },
          { selector: `TSImportType[source.value=/${upward.replace(/\//g, '\\/')}/]`, message }],
      },
    }
  })
}

export default tseslint.config(
  { ignores: ['node_modules/', 'dist-desktop/', 'build/', 'build-run/', 'build-windows/', 'test-results/', 'playwright-report/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: {
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      // Playwright fixtures take their dependencies as a destructured (possibly empty) object.
      'no-empty-pattern': 'off',
      '@typescript-eslint/no-explicit-any': 'off',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      // The page must never block on the engine's own dialogs: the host replaces them with promises.
      'no-restricted-globals': ['error',
        { name: 'confirm', message: 'Use openModal; the host has no blocking confirm.' },
        { name: 'alert', message: 'Use toast or openModal.' }],
      'no-restricted-properties': ['error',
        { object: 'window', property: 'confirm', message: 'Use openModal.' },
        { object: 'window', property: 'alert', message: 'Use toast or openModal.' }],
    },
  },
  ...layerRules(),
)
