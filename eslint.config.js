import js from '@eslint/js'
import tseslint from 'typescript-eslint'
import globals from 'globals'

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
  {
    // The page kit stands apart from what composes the page: it reaches nothing but the dictionary.
    files: ['web/kit/**/*.ts'],
    ignores: ['web/kit/**/*.test.ts'],
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [{ regex: '^\\.\\./(?!i18n/(i18n|dictionary)$)', message: 'The kit imports only itself and the dictionary.' }],
      }],
    },
  },
)
