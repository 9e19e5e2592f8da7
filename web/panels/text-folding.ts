/** Folding in the text view without parsing the whole document at once.
 *
 * The editor component asks, for every line its fold gutter draws, for the syntax tree of the
 * whole document with no time limit: the first draw of the text view then parses all of it in one
 * go (seconds for a large document, each time a new text is shown). The build hands the
 * component's fold query `foldQueryTree` instead (tools/web-build/editor-fold.ts), which reads
 * the tree the editor's own parse has built in the background, viewport first and within its time
 * budget. A line's fold marker appears once that tree reaches the end of the block; the fold
 * commands, which the user asks for, get the whole tree first (`hookFoldKeys` of the editor adapter). */
import { ensureSyntaxTree, syntaxTreeAvailable } from '@codemirror/language'

type EditorState = Parameters<typeof syntaxTreeAvailable>[0]
export type SyntaxTree = NonNullable<ReturnType<typeof ensureSyntaxTree>>

/** The syntax tree that a fold query for the line ending at `lineEnd` reads: the tree parsed so
 * far, when it reaches that line; otherwise none, and nothing is parsed here. A block that goes on
 * beyond the parsed part is left unfoldable by the query itself until the parse gets there. */
export function foldQueryTree(state: EditorState, lineEnd: number): SyntaxTree | null {
  // With the line parsed this only hands out the tree (the latest, also when parsed since the
  // state was made); it never starts a parse.
  return syntaxTreeAvailable(state, lineEnd) ? ensureSyntaxTree(state, lineEnd, 0) : null
}

/** Whether a key press is one of the text view's fold commands: Ctrl+Shift+[ (the block at the
 * cursor) or Ctrl+Alt+[ (every block). Matched by the physical key, as the editor's key map does
 * in any keyboard layout. */
export function isFoldKey(e: Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>): boolean {
  return e.code === 'BracketLeft' && e.ctrlKey && !e.metaKey && e.shiftKey !== e.altKey
}
