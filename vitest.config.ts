import { defineConfig } from 'vitest/config'

export default defineConfig({
  test: {
    include: ['web/**/*.test.ts', 'tools/**/*.test.ts'],
    environment: 'node',
    // Generous bounds: a loaded machine runs module imports and the spreadsheet
    // reader's processes many times slower, and a bound is not a speed check.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
})
