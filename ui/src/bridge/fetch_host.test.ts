import { describe, expect, it } from "vitest";

import { callCommand } from "./commands.ts";
import { answerOf, fetchBridge, requestBody } from "./fetch_host.ts";

/** The parts of an envelope: each a u32 LE length and that many bytes. */
function envelopeParts(body: ArrayBuffer): Uint8Array[] {
  const view = new DataView(body);
  const parts: Uint8Array[] = [];
  for (let at = 0; at < body.byteLength;) {
    const length = view.getUint32(at, true);
    parts.push(new Uint8Array(body, at + 4, length));
    at += 4 + length;
  }
  return parts;
}

const text = (bytes: Uint8Array | undefined): string => new TextDecoder().decode(bytes);

describe("requestBody", () => {
  it("sends arguments without byte buffers as JSON, a channel as its id", () => {
    expect(requestBody({ timeoutMs: 5, progress: { $channel: 3 } })).toEqual({
      body: '{"timeoutMs":5,"progress":{"$channel":3}}',
      type: "application/json",
    });
  });

  it("sends byte buffers as the envelope: the other arguments' JSON, then key and bytes per buffer", () => {
    const bytes = new Uint8Array(new ArrayBuffer(8), 2, 3).fill(0xab);
    const { body, type } = requestBody({ bytes, verifyCrc: true, extra: Uint8Array.of(1, 2) });
    expect(type).toBe("application/x-celqor-envelope");
    const [json, ...buffers] = envelopeParts(body as ArrayBuffer);
    expect(text(json)).toBe('{"verifyCrc":true}');
    expect(buffers.map((p, i) => (i % 2 === 0 ? text(p) : [...p]))).toEqual([
      "bytes",
      [0xab, 0xab, 0xab],
      "extra",
      [1, 2],
    ]);
  });
});

const bytesResponse = (bytes: number[]): Response =>
  new Response(Uint8Array.from(bytes), { headers: { "X-Celqor-Answer": "bytes" } });

describe("answerOf", () => {
  it.each([
    ["raw bytes, asked as bytes", () => bytesResponse([1, 2, 3]), true, Uint8Array.of(1, 2, 3)],
    ["raw bytes, asked as a value", () => bytesResponse([1, 2, 3]), false, [1, 2, 3]],
    ["a JSON array, asked as bytes", () => new Response("[4,5]"), true, Uint8Array.of(4, 5)],
    ["a JSON value", () => new Response('{"mode":"manual"}'), false, { mode: "manual" }],
  ])("reads %s", async (_name, response, bytes, value) => {
    expect(await answerOf(response(), { bytes })).toEqual(value);
  });

  it("rejects with the text of a refused call, even one marked as bytes", async () => {
    const refused = new Response("IPC calls are accepted only from the embedded page", {
      status: 403,
      headers: { "X-Celqor-Answer": "bytes" },
    });
    await expect(answerOf(refused)).rejects.toBe("IPC calls are accepted only from the embedded page");
  });
});

describe("fetchBridge", () => {
  it("posts to the command's escaped address and checks the answer with the command map", async () => {
    const sent: { url: string; init: RequestInit | undefined }[] = [];
    const bridge = fetchBridge((url, init) => {
      sent.push({ url: String(url), init });
      return Promise.resolve(bytesResponse([7]));
    });
    const columns = await callCommand(bridge, "parse_stream_columns", { bytes: Uint8Array.of(1), verifyCrc: false });
    expect(columns).toEqual(Uint8Array.of(7));
    expect(
      sent.map((s) => [s.url, s.init?.method, (s.init?.headers as Record<string, string>)["Content-Type"]]),
    ).toEqual([["app://localhost/ipc/parse_stream_columns", "POST", "application/x-celqor-envelope"]]);
    await bridge.invoke("a b/c").catch(() => null);
    expect(sent[1]?.url).toBe("app://localhost/ipc/a%20b%2Fc");
  });

  it.each([
    ["a network failure, by its message", () => Promise.reject(new TypeError("Load failed")), "Load failed"],
    [
      "the back end's refusal, unchanged",
      () => Promise.resolve(new Response("Stream CRC mismatch", { status: 400 })),
      "Stream CRC mismatch",
    ],
    [
      "an answer of the wrong shape",
      () => Promise.resolve(new Response("null")),
      "Unexpected answer from parse_stream_columns",
    ],
  ])("rejects with %s", async (_name, send, error) => {
    const bridge = fetchBridge(send);
    await expect(
      callCommand(bridge, "parse_stream_columns", { bytes: Uint8Array.of(1), verifyCrc: true }),
    ).rejects.toBe(error);
  });

  it("cannot make channels: they belong to the page's own bridge", () => {
    expect(() => fetchBridge().channel()).toThrow();
  });
});
