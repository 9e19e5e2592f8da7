// The bare editor component in a page of its own, the peer of opening a file into a new tab: one
// editor in the tree view, and a chosen file's text handed to it with `set({ text })`, with the
// parser the interface picks by size. Bundled and served by bench/tools.mjs.
import { createJSONEditor } from 'vanilla-jsoneditor'
import { parse, stringify } from 'lossless-json'

const LOSSLESS_MAX_CHARS = 10_485_760
const lossless = { parse, stringify }
const native = { parse: JSON.parse, stringify: JSON.stringify }

const target = document.getElementById('editor')
const editor = createJSONEditor({ target, props: { content: { text: '' }, mode: 'tree', parser: lossless } })
let parser = lossless
document.getElementById('file-input').addEventListener('change', async (e) => {
  const file = e.target.files[0]
  if (!file) return
  const text = await file.text()
  // The same file chosen again is a change too.
  e.target.value = ''
  const want = text.length > LOSSLESS_MAX_CHARS ? native : lossless
  if (want !== parser) {
    parser = want
    editor.updateProps({ parser })
  }
  editor.set({ text })
})
window.bareEditor = editor
window.bareParser = () => parser
document.body.dataset.ready = '1'
