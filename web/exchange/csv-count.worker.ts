/** Counts the records of large CSV texts away from the page's thread. */
import { countRecords, type CountAnswer, type CountRequest } from './csv-count'

self.onmessage = (event: MessageEvent<CountRequest>) => {
  const { id, bytes, options } = event.data
  self.postMessage({ id, result: countRecords(new TextDecoder().decode(bytes), options) } satisfies CountAnswer)
}
