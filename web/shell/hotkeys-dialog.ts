/** The dialog that lists every key in the current language. */
import { h } from '../kit/dom'
import { openModal, type ModalHandle } from '../kit/modal'
import { hotkeyRows, isApplePlatform } from './hotkey-tables'
import { t, getLang } from '../i18n/i18n'
import { contributedCommands } from '../base/features'

/** Shows the tab keys, then the main keys with the contributed commands' keys; on Apple platforms with ⌘ and ⌥. */
export function hotkeysDialog(): ModalHandle {
  const apple = isApplePlatform(typeof navigator === 'undefined' ? '' : navigator.platform ?? '')
  const rows = hotkeyRows(getLang(), apple, contributedCommands()).map(([keys, text]) =>
    h('tr', null, h('td', null, h('kbd', null, keys)), h('td', null, text)))
  return openModal({
    title: t('hk.title'),
    wide: true,
    body: h('table', { class: 'hotkeys' }, h('tbody', null, rows)),
  })
}
