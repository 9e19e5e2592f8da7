// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { openModal, isModalOpen } from './modal'

beforeEach(() => {
  document.body.innerHTML = '<dialog id="modal" class="modal"></dialog>'
})

const footerButtons = () => [...document.querySelectorAll<HTMLButtonElement>('.modal-footer button')]

describe('openModal', () => {
  it('ends with Close when there are no buttons, with Cancel after given buttons', () => {
    openModal({ title: 'A' })
    expect(footerButtons().map((b) => b.textContent)).toEqual(['Закрыть'])
    openModal({ title: 'B', buttons: [{ text: 'Go', primary: true }] })
    expect(footerButtons().map((b) => b.textContent)).toEqual(['Go', 'Отмена'])
    expect(document.activeElement?.textContent).toBe('Go')
  })

  it('keeps the dialog open when a handler answers false, closes it otherwise', async () => {
    const onClose = vi.fn()
    openModal({ title: 'A', buttons: [{ text: 'Keep', onClick: () => false }, { text: 'Ok', onClick: async () => undefined }], onClose })
    footerButtons()[0].click()
    await new Promise((r) => setTimeout(r, 0))
    expect(isModalOpen()).toBe(true)
    footerButtons()[1].click()
    await new Promise((r) => setTimeout(r, 0))
    expect(isModalOpen()).toBe(false)
    expect(onClose).toHaveBeenCalledOnce()
  })

  it('settles the dialog it replaces, and a late answer of the replaced one leaves its successor open', async () => {
    let answer!: (v: unknown) => void
    const firstClosed = vi.fn()
    openModal({ title: 'Question', buttons: [{ text: 'Slow', onClick: () => new Promise((r) => { answer = r }) }], onClose: firstClosed })
    footerButtons()[0].click()
    const secondClosed = vi.fn()
    openModal({ title: 'Next', onClose: secondClosed })
    expect(firstClosed).toHaveBeenCalledOnce() // the replaced question answers "cancel"
    answer(undefined)
    await new Promise((r) => setTimeout(r, 0))
    expect(isModalOpen()).toBe(true)
    expect(document.querySelector('.modal h2')?.textContent).toBe('Next')
    expect(secondClosed).not.toHaveBeenCalled()
    const dlg = document.getElementById('modal') as HTMLDialogElement
    dlg.close()
    expect(secondClosed).toHaveBeenCalledOnce()
    expect(firstClosed).toHaveBeenCalledOnce()
  })

  it('a failing handler leaves the dialog open', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {})
    openModal({ title: 'A', buttons: [{ text: 'Bad', onClick: () => { throw new Error('x') } }] })
    footerButtons()[0].click()
    await new Promise((r) => setTimeout(r, 0))
    expect(isModalOpen()).toBe(true)
    err.mockRestore()
  })
})
