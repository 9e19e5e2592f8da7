/**
 * The page's side of the desktop shell: calls of host commands and host
 * events. Loaded only inside the host (see `isDesktopHost`).
 *
 * A call is a POST to the host's own origin: `<invokePath><command>` with the
 * launch's invoke key in a header, the JSON arguments as the body, or raw
 * bytes as the body with the JSON arguments in a header. The host answers a
 * JSON value, raw bytes (application/octet-stream) or, with an error status,
 * the error text.
 */
import { HOST_MARKER } from '../base/host-detect'

/** What the host's document-start script provides. */
interface HostGlobal {
  readonly invokeKey: string
  readonly invokePath: string
  readonly keyHeader: string
  readonly argsHeader: string
  listen(event: string, handler: (payload: unknown) => void): () => void
}

/** Arguments of a command: a JSON object. */
export type HostArgs = Record<string, unknown>

function host(): HostGlobal {
  const h = (globalThis as unknown as Record<string, unknown>)[HOST_MARKER] as HostGlobal | undefined
  if (!h || typeof h.invokeKey !== 'string') throw new Error('Not running inside the desktop host')
  return h
}

async function send(name: string, headers: Record<string, string>, body: BodyInit): Promise<unknown> {
  const h = host()
  const res = await fetch(h.invokePath + encodeURIComponent(name), {
    method: 'POST',
    headers: { ...headers, [h.keyHeader]: h.invokeKey },
    body,
    cache: 'no-store',
    credentials: 'same-origin',
  })
  if (!res.ok) throw new Error(await res.text())
  const type = res.headers.get('Content-Type') ?? ''
  if (type.startsWith('application/octet-stream')) return new Uint8Array(await res.arrayBuffer())
  const text = await res.text()
  return text === '' ? null : JSON.parse(text)
}

/**
 * Calls a host command with a JSON object of arguments. Resolves with the
 * command's answer (a JSON value, or a `Uint8Array` for a command that answers
 * bytes); rejects with an `Error` whose message is the host's error text.
 */
export function invokeHostCommand<T = unknown>(name: string, args: HostArgs = {}): Promise<T> {
  return send(name, { 'Content-Type': 'application/json' }, JSON.stringify(args)) as Promise<T>
}

/** Calls a host command that takes raw bytes (a file's contents) beside its arguments: `bytes`, or
 * the UTF-8 of a text, which the engine's fetch writes as it sends the body (the page's own
 * encoding of a 96 MB text took WebKit 105-130 ms more). */
export function invokeHostCommandWithBytes<T = unknown>(name: string, args: HostArgs, bytes: Uint8Array | string): Promise<T> {
  const headers = {
    'Content-Type': 'application/octet-stream',
    [host().argsHeader]: encodeURIComponent(JSON.stringify(args)),
  }
  // The bytes go as they are, never wrapped in a Blob: WebKitGTK's scheme handler crashes the
  // host when it reads a request body that holds a Blob (seen with WebKitGTK 2.50).
  const body = typeof bytes === 'string' || bytes.buffer instanceof ArrayBuffer ? (bytes as string | Uint8Array<ArrayBuffer>) : new Uint8Array(bytes)
  return send(name, headers, body) as Promise<T>
}

/**
 * Subscribes to a host event ("open-files"). The handler gets each event's
 * JSON payload; the promise resolves with a function that unsubscribes.
 */
export async function listenHostEvent<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return host().listen(event, handler as (payload: unknown) => void)
}
