/** Schema validation per panel: loading, applying and the schema dialog. The rules live in
 * `schema-validator.ts` and `schema-spec.ts`; this module ties them to the panel and the page. */
import type { Validator } from 'vanilla-jsoneditor'
import { h } from '../kit/dom'
import { openModal } from '../kit/modal'
import { toast } from '../kit/toast'
import { LS } from '../base/storage'
import type { IconName } from '../kit/icons'
import { Settings } from '../base/settings'
import { installFeature, type Command } from '../base/features'
import { t } from '../i18n/i18n'
import { toPlainJson } from '../json/plain-json'
import { activePanel, getJSON, panels, quotedPanelName, scheduleAutosave, updateValidity, type Panel, type SchemaSpec } from './panel'
import { compileSchemaValidator } from '../json/schema-validator'
import { choiceOf, fetchSchema, specFromChoice } from './schema-spec'

export const SCHEMA_ERROR_TOAST_MS = 7000
const STORAGE_PREFIX = 'schema.'
const TEXT_PLACEHOLDER = '{\n  "type": "object",\n  "required": ["id"]\n}'
const URL_PLACEHOLDER = 'https://json.schemastore.org/package.json'

/** The panel that "the other panel" names: the right one for "left", else the left one. */
function otherPanel(panel: Panel): Panel | undefined {
  const registry = panels as Record<string, Panel | undefined>
  return registry[panel.side === 'left' ? 'right' : 'left']
}

/** The schema value a spec refers to; throws with a message fit for the toast. */
export async function loadSchema(panel: Panel, spec: SchemaSpec): Promise<unknown> {
  switch (spec.source) {
    case 'other': {
      const other = otherPanel(panel)
      if (!other) throw new Error('There is no other panel.')
      return toPlainJson(getJSON(other))
    }
    case 'url':
      return fetchSchema(spec.url ?? '')
    case 'text':
      return JSON.parse(spec.text ?? '')
    default:
      throw new Error(`Unknown schema source ${JSON.stringify((spec as { source?: unknown }).source)}.`)
  }
}

// Each application takes a new number; one that finds a newer number when its load ends, or its
// panel closed, is dropped, so the application asked for last is the one that stays.
const applications = new WeakMap<Panel, number>()

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err)
}

/**
 * Applies `spec` to the panel, or removes its schema for null. Answers true when applied or
 * removed; on failure the panel keeps what it had. `quiet` shows nothing, also on failure, unless
 * `reportFailure` asks for the failure to be told.
 */
export async function applySchema(panel: Panel, spec: SchemaSpec | null,
  { quiet = false, reportFailure = !quiet }: { quiet?: boolean; reportFailure?: boolean } = {}): Promise<boolean> {
  const mine = (applications.get(panel) ?? 0) + 1
  applications.set(panel, mine)
  const stillWanted = () => applications.get(panel) === mine && panels[panel.side] === panel
  const fail = (key: string, err: unknown): false => {
    if (reportFailure && stillWanted()) toast(t(key, { msg: messageOf(err) }), { type: 'error', timeout: SCHEMA_ERROR_TOAST_MS })
    return false
  }

  // The tab's record carries the schema; a new one is written with the next save of the record.
  const keepInRecord = (next: SchemaSpec | null) => {
    if (JSON.stringify(next) !== JSON.stringify(panel.schema)) scheduleAutosave(panel)
  }

  if (!spec) {
    keepInRecord(null)
    panel.schema = null
    panel.validator = undefined
    LS.set(STORAGE_PREFIX + panel.side, null)
    panel.editor?.updateProps({ validator: undefined })
    updateValidity(panel, panel.editor?.validate())
    if (!quiet) toast(t('schema.removed'), { type: 'info' })
    return true
  }

  let value: unknown
  try {
    value = await loadSchema(panel, spec)
  } catch (err) {
    return fail(spec.source === 'url' ? 'schema.loadErr' : 'schema.invalid', err)
  }
  if (!stillWanted()) return false
  let validator: ReturnType<typeof compileSchemaValidator>
  try {
    validator = compileSchemaValidator(value, { strict: Boolean(Settings.strict) })
  } catch (err) {
    return fail('schema.invalid', err)
  }
  keepInRecord(spec)
  panel.schema = spec
  panel.validator = validator
  LS.set(STORAGE_PREFIX + panel.side, spec)
  // The component's severity enum holds the same text, "warning".
  panel.editor?.updateProps({ validator: validator as unknown as Validator })
  setTimeout(() => updateValidity(panel, panel.editor?.validate()), 0)
  if (!quiet) toast(t('schema.applied'), { type: 'ok' })
  return true
}

/** The schema dialog: no schema, typed text or an address. */
export function schemaDialog(panel: Panel | undefined = activePanel()): void {
  if (!panel) return
  const spec = panel.schema
  const current = choiceOf(spec)
  const radio = (value: string, key: string) => h('label', { class: 'check' },
    h('input', { type: 'radio', name: 'schema-src', value, checked: current === value }),
    h('span', null, t(key)))
  const textArea = h('textarea', { class: 'input mono', rows: 10, spellcheck: 'false', placeholder: TEXT_PLACEHOLDER })
  textArea.value = spec?.source === 'text' ? spec.text ?? '' : ''
  const urlInput = h('input', { type: 'url', class: 'input', placeholder: URL_PLACEHOLDER })
  urlInput.value = spec?.source === 'url' ? spec.url ?? '' : ''
  const textLabel = h('label', null, t('schema.text'), textArea)
  const urlLabel = h('label', null, 'URL', urlInput)
  const form = h('form', { class: 'form' },
    h('fieldset', { class: 'radios' }, h('legend', null, t('schema.source')),
      radio('none', 'schema.none'), radio('text', 'schema.text'), radio('url', 'schema.url')),
    textLabel, urlLabel,
    h('p', { class: 'note' }, t('schema.note')))
  const chosen = () => form.querySelector<HTMLInputElement>('input[name="schema-src"]:checked')?.value ?? null
  const showChosen = () => {
    textLabel.hidden = chosen() !== 'text'
    urlLabel.hidden = chosen() !== 'url'
  }
  form.addEventListener('change', showChosen)
  form.addEventListener('input', showChosen)
  form.addEventListener('submit', (e) => e.preventDefault())
  showChosen()
  openModal({
    title: t('schema.title', { panel: quotedPanelName(panel.side) }),
    wide: true,
    body: form,
    buttons: [{
      text: t('dlg.apply'), primary: true,
      onClick: () => applySchema(panel, specFromChoice(chosen(), textArea.value, urlInput.value)),
    }],
  })
}

/** Fills the schema slot of the page's features. */
const schemaCommands: readonly Command<IconName>[] = [{
  id: 'schema', key: 'btn.schema', icon: 'schema', toolbar: { section: 'document', classes: 'icon-only schema-btn' },
  run: (panel) => schemaDialog(panel),
}]

export function installSchema(): void {
  installFeature('schema', {
    applySchema: (panel, spec, opts) => applySchema(panel, spec as SchemaSpec | null, opts),
    schemaDialog,
    commands: schemaCommands,
  })
}
