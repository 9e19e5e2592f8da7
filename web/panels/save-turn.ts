/** The order of a document's saves, apart from the DOM. */

/** What a document keeps of its saves: how many have begun, and the latest whose write landed. */
export interface SaveTurns {
  savesBegun?: number
  savesLanded?: number
}

/**
 * Takes the next turn among the document's saves. The answered function, called when this save's
 * write has succeeded, answers whether its answer still speaks for the file: false once a later
 * save's write has landed first, since the file holds that one's text.
 */
export function takeSaveTurn(doc: SaveTurns): () => boolean {
  const turn = doc.savesBegun = (doc.savesBegun ?? 0) + 1
  return () => {
    if ((doc.savesLanded ?? 0) > turn) return false
    doc.savesLanded = turn
    return true
  }
}
