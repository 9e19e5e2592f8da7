/** The reference to a panel's schema: its label, the dialog's choice, and reading it. DOM-free. */
import { t } from '../i18n/i18n'
import type { SchemaSpec } from '../base/panel-shape'

/** The sources the schema dialog offers, as its radio values. */
export type SchemaChoice = 'none' | 'text' | 'url'

/** The status bar's name of a schema: the address, or the source's name in lower case. */
export function schemaLabel(spec: SchemaSpec | null): string {
  if (!spec) return t('st.schemaOff')
  if (spec.source === 'url') return spec.url ?? ''
  return t(spec.source === 'other' ? 'schema.other' : 'schema.text').toLowerCase()
}

/** The radio to check for a panel's spec; "other" is never offered, so it checks none. */
export function choiceOf(spec: SchemaSpec | null): SchemaChoice | null {
  if (!spec) return 'none'
  return spec.source === 'other' ? null : spec.source
}

/** The schema the dialog applies: none for "none" or no choice, the address without its spaces. */
export function specFromChoice(choice: string | null | undefined, text: string, url: string): SchemaSpec | null {
  if (choice === 'text') return { source: 'text', text }
  if (choice === 'url') return { source: 'url', url: url.trim() }
  return null
}

export type FetchLike = (url: string, init: RequestInit) => Promise<Pick<Response, 'ok' | 'status' | 'text'>>

/** The schema at an address, fetched without cookies or authentication; "HTTP " and the status
 * when the answer is not successful. */
export async function fetchSchema(url: string, fetchFn: FetchLike = fetch): Promise<unknown> {
  const answer = await fetchFn(url, { credentials: 'omit' })
  if (!answer.ok) throw new Error('HTTP ' + answer.status)
  return JSON.parse(await answer.text())
}
