/** Counts the records of large CSV texts away from the page's thread. */
import { countRecords, type CountAnswer, type CountRequest } from './csv-count'

self.onmessage = (event: MessageEvent<CountRequest>) => {
  const { id, text, options } = event.data
  self.postMessage({ id, result: countRecords(text, options) } satisfies CountAnswer)
}
