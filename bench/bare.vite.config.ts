// The bare component's page of bench/tools.mjs (bench/bare-editor.js), built with the same change
// to the component's fold query as the interface, so that what the page measures leaves out only
// what the interface's build leaves out too. The driver names the output folder in BARE_OUT.
import { defineConfig } from 'vite'
import { editorFoldQuery } from '../tools/web-build/editor-fold.ts'

export default defineConfig({
  plugins: [editorFoldQuery()],
  logLevel: 'warn',
  build: {
    lib: { entry: 'bench/bare-editor.js', formats: ['es'], fileName: () => 'bare-editor.js' },
    outDir: process.env.BARE_OUT,
    emptyOutDir: true,
    minify: true,
    target: 'es2022',
  },
})
