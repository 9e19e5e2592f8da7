/** The settings dialog: editor settings for every open document. */
import { h } from '../kit/dom'
import { openModal, type ModalHandle } from '../kit/modal'
import { toast } from '../kit/toast'
import { errorText } from '../kit/util'
import {
  Settings, DEFAULT_SETTINGS, indentSetting, indentStr, saveSettings, truncateChars, numberOr, parserChoice,
  SMART_WIDTH_MIN_CHARS, SMART_WIDTH_MAX_CHARS, TRUNCATE_MIN_CHARS, TRUNCATE_MAX_CHARS,
} from '../base/settings'
import { t } from '../i18n/i18n'
import { panels, getText, updateStatus, type Panel } from '../panels/panel'
import { chooseParser } from '../panels/parser-choice'
import { optionalFeature } from '../base/features'

const CHECKS = [
  ['escUnicode', 'set.escUnicode'],
  ['escControl', 'set.escControl'],
  ['flatten', 'set.flatten'],
  ['strict', 'set.strict'],
] as const

/** What the dialog's fields hold when Apply is pressed. */
export interface SettingsChoice {
  indent: string
  parser: string
  smartWidth: string
  truncate: string
  escUnicode: boolean
  escControl: boolean
  flatten: boolean
  strict: boolean
}

function selectOf(options: ReadonlyArray<readonly [string, string]>, current: string): HTMLSelectElement {
  const sel = h('select', { class: 'input' },
    options.map(([value, key]) => h('option', { value }, t(key))))
  sel.value = current
  return sel
}

/**
 * Takes the choice into `Settings`, stores it and hands it to every open document. A new parser
 * re-parses every document from the text it had before (its dirty mark stays); a new strictness
 * recompiles every schema. Widths and limits outside the offered range are taken as typed.
 */
export function applySettings(choice: SettingsChoice): void {
  const parserChanged = parserChoice(choice.parser) !== parserChoice(Settings.parser)
  const strictChanged = choice.strict !== Settings.strict
  const list = Object.values(panels)
  // Taken before the indentation changes: the texts go back exactly as they are now.
  const texts = parserChanged ? new Map(list.map((p) => [p, getText(p)] as const)) : null

  Settings.indent = indentSetting(choice.indent)
  Settings.parser = parserChoice(choice.parser)
  Settings.smartWidth = numberOr(choice.smartWidth, DEFAULT_SETTINGS.smartWidth)
  Settings.truncate = numberOr(choice.truncate, DEFAULT_SETTINGS.truncate)
  for (const [field] of CHECKS) Settings[field] = Boolean(choice[field])
  saveSettings()

  for (const panel of list) {
    try {
      refreshPanel(panel, texts?.get(panel), strictChanged)
    } catch (err) {
      toast(errorText(err), { type: 'error' })
    }
  }
  if (parserChanged) toast(t('set.parserChanged'))
}

function refreshPanel(panel: Panel, text: string | undefined, strictChanged: boolean): void {
  panel.editor?.updateProps({
    indentation: indentStr(),
    truncateTextSize: truncateChars(),
    escapeUnicodeCharacters: Settings.escUnicode,
    escapeControlCharacters: Settings.escControl,
    flattenColumns: Settings.flatten,
  })
  if (text !== undefined) {
    panel.parser = chooseParser(text.length)
    panel.editor?.updateProps({ parser: panel.parser as never })
    panel.editor?.set({ text })
    updateStatus(panel, { text })
  }
  if (strictChanged && panel.schema) {
    // A schema that the new strictness refuses keeps the validator it had: the user hears of it.
    Promise.resolve(optionalFeature('schema')?.applySchema(panel, panel.schema, { quiet: true, reportFailure: true }))
      .catch((err: unknown) => toast(errorText(err), { type: 'error' }))
  }
}

/** Opens the settings dialog with the current `Settings`. */
export function settingsDialog(): ModalHandle {
  const indent = selectOf([['2', 'set.spaces2'], ['4', 'set.spaces4'], ['tab', 'set.tab']], String(Settings.indent))
  const parser = selectOf([['auto', 'set.parserAuto'], ['native', 'set.parserNative'], ['lossless', 'set.parserLossless']],
    parserChoice(Settings.parser))
  const smartWidth = h('input', {
    type: 'number', class: 'input small', min: SMART_WIDTH_MIN_CHARS, max: SMART_WIDTH_MAX_CHARS, value: Settings.smartWidth,
  })
  const truncate = h('input', {
    type: 'number', class: 'input small', min: TRUNCATE_MIN_CHARS, max: TRUNCATE_MAX_CHARS, value: Settings.truncate,
  })
  const boxes = CHECKS.map(([field, key]) => {
    const box = h('input', { type: 'checkbox', checked: Boolean(Settings[field]) })
    return { field, box, row: h('label', { class: 'check' }, box, t(key)) }
  })

  const body = h('div', { class: 'form' },
    h('label', null, t('set.indent'), indent),
    h('label', null, t('set.parser'), parser),
    h('div', { class: 'grid2' },
      h('label', null, t('set.smartWidth'), smartWidth),
      h('label', null, t('set.truncate'), truncate)),
    boxes.map((b) => b.row))

  return openModal({
    title: t('set.title'),
    body,
    buttons: [{
      text: t('dlg.apply'),
      primary: true,
      onClick: () => {
        const checked = Object.fromEntries(boxes.map((b) => [b.field, b.box.checked])) as Record<(typeof CHECKS)[number][0], boolean>
        applySettings({ indent: indent.value, parser: parser.value, smartWidth: smartWidth.value, truncate: truncate.value, ...checked })
      },
    }],
  })
}
