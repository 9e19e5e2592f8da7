/** A key press as the page's key rules read it: a `KeyboardEvent`, or a plain object in tests. */
export interface KeyLike {
  key: string
  code: string
  ctrlKey: boolean
  metaKey: boolean
  altKey: boolean
  shiftKey: boolean
}
