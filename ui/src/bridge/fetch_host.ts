// The shell's command requests made directly, where the shell's host object is not defined: in the
// page's own worker, which the shell serves with the page (same origin, same web view), so that a
// command's large request and answer never pass through the page's main thread. The wire form is
// the host object's: POST app://localhost/ipc/<command>; named arguments as JSON, or, with byte
// buffers among them, as the envelope (u32 LE length + JSON of the other arguments, then per buffer
// u32 LE key length, key, u32 LE byte count, bytes); an answer marked as bytes is its raw bytes,
// any other its JSON text; a refusal is its error text. Channels cannot be made here.

import { hostBridge } from "./client.ts";
import type { Bridge, HostBridge, InvokeArgs, InvokeOptions } from "./types.ts";

export const kIpcBase = "app://localhost/ipc/";
const kEnvelopeType = "application/x-celqor-envelope";

/** The request body of named arguments: JSON, or the envelope when a Uint8Array is among them. */
export function requestBody(args: Record<string, unknown>): { body: string | ArrayBuffer; type: string } {
  const json: Record<string, unknown> = {};
  const buffers: [string, Uint8Array][] = [];
  for (const [key, value] of Object.entries(args)) {
    if (value instanceof Uint8Array) buffers.push([key, value]);
    else json[key] = value;
  }
  const text = JSON.stringify(json);
  if (buffers.length === 0) return { body: text, type: "application/json" };
  const encoder = new TextEncoder();
  const parts = [encoder.encode(text), ...buffers.flatMap(([key, bytes]) => [encoder.encode(key), bytes])];
  const out = new Uint8Array(parts.reduce((n, part) => n + 4 + part.byteLength, 0));
  const lengths = new DataView(out.buffer);
  let at = 0;
  for (const part of parts) {
    lengths.setUint32(at, part.byteLength, true);
    out.set(part, at + 4);
    at += 4 + part.byteLength;
  }
  return { body: out.buffer, type: kEnvelopeType };
}

/** The answer of a finished request; rejects with the response's text when it was refused. */
export async function answerOf(response: Response, options?: InvokeOptions): Promise<unknown> {
  if (response.ok && response.headers.get("X-Celqor-Answer") === "bytes") {
    const bytes = new Uint8Array(await response.arrayBuffer());
    return options?.bytes ? bytes : Array.from(bytes);
  }
  const text = await response.text();
  if (!response.ok) throw text;
  const value: unknown = JSON.parse(text);
  return options?.bytes && Array.isArray(value) ? Uint8Array.from(value as number[]) : value;
}

/** A host that sends each call itself with `send` (fetch by default). */
export function fetchHost(send: typeof fetch = (input, init) => fetch(input, init)): HostBridge {
  return {
    async invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown> {
      if (args instanceof Uint8Array || args instanceof ArrayBuffer) throw "Raw-body commands are not sent from here";
      const { body, type } = requestBody(args ?? {});
      const response = await send(kIpcBase + encodeURIComponent(cmd), {
        method: "POST",
        body,
        headers: { "Content-Type": type },
      });
      return answerOf(response, options);
    },
    channel(): never {
      throw "Channels are made by the page's own bridge";
    },
    ready: Promise.resolve(),
  };
}

/** The bridge of a page worker: the commands sent directly, with the host object's error texts. */
export function fetchBridge(send?: typeof fetch): Bridge {
  return hostBridge(fetchHost(send));
}
