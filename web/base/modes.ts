/** The editor component's views, in menu order. */
export const MODES = ['text', 'tree', 'table'] as const
export type Mode = (typeof MODES)[number]

export function isMode(v: unknown): v is Mode {
  return typeof v === 'string' && (MODES as readonly string[]).includes(v)
}
