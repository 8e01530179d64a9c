// The desktop shell's injected bridge script (src/shell/bridge.js), run against a fake window and
// fetch: request encoding, error texts and the ordering of channel messages.
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { describe, expect, it } from "vitest";

const source = readFileSync(
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../src/shell/bridge.js"),
  "utf8",
);

interface Sent {
  url: string;
  body: unknown;
  contentType: string | undefined;
  piece: string | undefined;
}

interface HostObject {
  invoke(cmd: string, args?: unknown, options?: { exactIntegers?: boolean; bytes?: boolean }): Promise<unknown>;
  channel(onmessage?: (m: unknown) => void): { id: number; onmessage: unknown };
  ready: Promise<void>;
  __deliver(id: number, seq: number, json: string): void;
  __close(id: number, count: number): void;
}

function install(answer: (sent: Sent) => Response | Promise<Response> = () => Response.json(null)) {
  const sent: Sent[] = [];
  const win: Record<string, unknown> = { addEventListener: () => undefined };
  const fetch = async (url: string, init: { body: unknown; headers: Record<string, string> }) => {
    const s = {
      url,
      body: init.body,
      contentType: init.headers["Content-Type"],
      piece: init.headers["X-Celqor-Piece"],
    };
    sent.push(s);
    return answer(s);
  };
  new Function("window", "document", "fetch", source)(win, { readyState: "complete" }, fetch);
  return { host: win.__CELQOR__ as HostObject, win, sent };
}

// Splits an envelope body: u32 LE length + JSON, then (u32 LE key length, key, u32 LE n, bytes)*.
function openEnvelope(body: ArrayBuffer) {
  const view = new DataView(body);
  const bytes = new Uint8Array(body);
  const decoder = new TextDecoder();
  const parts: Uint8Array[] = [];
  for (let offset = 0; offset < bytes.length;) {
    const n = view.getUint32(offset, true);
    parts.push(bytes.subarray(offset + 4, offset + 4 + n));
    offset += 4 + n;
  }
  const [json, ...rest] = parts;
  const buffers: Record<string, number[]> = {};
  for (let i = 0; i + 1 < rest.length; i += 2) buffers[decoder.decode(rest[i])] = [...(rest[i + 1] ?? [])];
  return { json: JSON.parse(decoder.decode(json)) as unknown, buffers };
}

describe("invoke encodes the request", () => {
  it("sends named arguments as JSON with channels by id", async () => {
    const { host, sent } = install();
    const ch = host.channel();
    await host.invoke("tcp_capture", { timeoutMs: 5, progress: ch, nested: { b: new Uint8Array([7]) } });
    expect(sent[0]?.url).toBe("app://localhost/ipc/tcp_capture");
    expect(sent[0]?.contentType).toBe("application/json");
    expect(JSON.parse(sent[0]?.body as string)).toEqual({
      timeoutMs: 5,
      progress: { $channel: ch.id },
      nested: { b: [7] },
    });
  });

  it("sends an empty object when a command takes no arguments", async () => {
    const { host, sent } = install();
    await host.invoke("serial_list_ports");
    expect(sent[0]?.body).toBe("{}");
  });

  it("escapes the command name into one path segment", async () => {
    const { host, sent } = install();
    await host.invoke("a/../b?c");
    expect(sent[0]?.url).toBe("app://localhost/ipc/a%2F..%2Fb%3Fc");
  });

  const long = (n: number, at?: number, bad?: unknown) =>
    Array.from({ length: n }, (_, i) => (i === at ? bad : i & 255));
  it.each([
    ["a Uint8Array", new Uint8Array([0, 128, 255]), [0, 128, 255]],
    ["a view into a larger buffer", new Uint8Array([9, 1, 2, 9]).subarray(1, 3), [1, 2]],
    ["an ArrayBuffer", new Uint8Array([4, 5]).buffer, [4, 5]],
    ["a long array of byte values", long(1024), long(1024)],
  ])("sends %s argument as bytes in an envelope", async (_name, value, bytes) => {
    const { host, sent } = install();
    await host.invoke("parse_dump_bytes", { bytes: value, salvage: true });
    expect(sent[0]?.contentType).toBe("application/x-celqor-envelope");
    expect(sent[0]?.body).toBeInstanceOf(ArrayBuffer);
    expect(openEnvelope(sent[0]?.body as ArrayBuffer)).toEqual({ json: { salvage: true }, buffers: { bytes } });
  });

  // Arrays that are not valid byte buffers stay JSON, so the back end refuses them with its text.
  it.each([
    ["a short array", long(10)],
    ["a value above 255", long(2000, 1500, 256)],
    ["a fraction", long(2000, 3, 1.5)],
    ["a negative number", long(2000, 0, -1)],
    ["a string element", long(2000, 7, "1")],
  ])("sends %s as JSON", async (_name, value) => {
    const { host, sent } = install();
    await host.invoke("parse_dump_bytes", { bytes: value, salvage: false });
    expect(sent[0]?.contentType).toBe("application/json");
    expect(JSON.parse(sent[0]?.body as string)).toEqual({ bytes: value, salvage: false });
  });

  it("writes a BigInt argument as a JSON integer with all its digits", async () => {
    const { host, sent } = install();
    await host.invoke("updates_set_policy", { policy: { last_check_epoch: 18446744073709551615n, n: 7 } });
    expect(sent[0]?.body).toBe('{"policy":{"last_check_epoch":18446744073709551615,"n":7}}');
  });

  it.each([
    ["a whole ArrayBuffer", () => new Uint8Array([1, 2, 3]).buffer, [1, 2, 3]],
    // A view into a larger buffer must send only its own bytes, not the whole buffer.
    ["a view into a larger buffer", () => new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4), [1, 2, 3]],
  ])("sends %s as the raw body (an ArrayBuffer, never a Blob)", async (_name, make, bytes) => {
    const { host, sent } = install();
    await host.invoke("dwarf_load_elf", make());
    expect(sent[0]?.contentType).toBe("application/octet-stream");
    expect(sent[0]?.body).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(sent[0]?.body as ArrayBuffer)]).toEqual(bytes);
  });
});

describe("invoke answers", () => {
  it.each([
    ["a 2xx answer resolves with the parsed JSON", () => Response.json({ a: [1, 2] }), { a: [1, 2] }],
    ["a null answer resolves with null", () => new Response("null"), null],
    [
      "a byte-buffer answer sent as bytes resolves as numbers",
      () => new Response(new Uint8Array([80, 82, 79]), { headers: { "X-Celqor-Answer": "bytes" } }),
      [80, 82, 79],
    ],
  ])("%s", async (_name, answer, value) => {
    const { host } = install(answer);
    await expect(host.invoke("x", {})).resolves.toEqual(value);
  });

  // Asked for bytes, a byte-buffer answer resolves as a Uint8Array at the start of its own buffer,
  // however it travelled.
  it.each([
    ["sent as bytes", () => new Response(new Uint8Array([80, 82, 79]), { headers: { "X-Celqor-Answer": "bytes" } })],
    ["sent as JSON numbers", () => new Response("[80,82,79]")],
  ])("with bytes, a byte-buffer answer %s resolves as a Uint8Array", async (_name, answer) => {
    const { host } = install(answer);
    const value = await host.invoke("x", {}, { bytes: true });
    expect(value).toBeInstanceOf(Uint8Array);
    expect([...(value as Uint8Array)]).toEqual([80, 82, 79]);
    expect((value as Uint8Array).byteOffset).toBe(0);
  });

  // Integers beyond 2^53 come back exactly only when the caller asks; other numbers are unchanged.
  it.each([
    ["the largest u64", "18446744073709551615", 18446744073709551615n],
    ["2^53 + 1", "9007199254740993", 9007199254740993n],
    ["a negative integer beyond the safe range", "-9007199254740993", -9007199254740993n],
    ["the largest safe integer", "9007199254740991", 9007199254740991],
    ["a fraction", "2.5", 2.5],
    ["an exponent", "1e300", 1e300],
    ["digits in a string", '"18446744073709551615"', "18446744073709551615"],
  ])("with exactIntegers, %s", async (_name, json, value) => {
    const { host } = install(() => new Response(`{"a":[${json}]}`));
    await expect(host.invoke("x", {}, { exactIntegers: true })).resolves.toEqual({ a: [value] });
  });

  it("without exactIntegers, every number is a number", async () => {
    const { host } = install(() => new Response('{"a":18446744073709551615}'));
    await expect(host.invoke("x", {})).resolves.toEqual({ a: 2 ** 64 });
  });

  it.each([
    [
      "a refusal rejects with the exact body text",
      () => new Response("Command x not found", { status: 500 }),
      "Command x not found",
    ],
    [
      "a 413 rejects with its text",
      () => new Response("IPC request body exceeds 1 bytes", { status: 413 }),
      "IPC request body exceeds 1 bytes",
    ],
    ["a transport failure rejects with its message", () => Promise.reject(new TypeError("Load failed")), "Load failed"],
  ])("%s", async (_name, answer, text) => {
    const { host } = install(answer);
    await expect(host.invoke("x", {})).rejects.toBe(text);
  });
});

describe("long bodies travel in pieces", () => {
  const kPiece = 1 << 20;
  const pattern = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 7 + (i >> 11)) & 255);
  const bytesOf = (body: unknown) =>
    typeof body === "string" ? new TextEncoder().encode(body) : new Uint8Array(body as ArrayBuffer);
  const join = (parts: Uint8Array[]) => {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  };

  // The shell's side of a request in pieces: answers 204 until the last piece, then `last`.
  const pieceShell = (last: () => Response) => (s: Sent) => {
    const [, index, count] = (s.piece ?? "0 0 1").split(" ").map(Number);
    return index === (count ?? 1) - 1 ? last() : new Response(null, { status: 204 });
  };

  const envelope = { bytes: pattern(2 * kPiece + 5), verifyCrc: true };
  const raw = pattern(kPiece + 1);
  const text = { text: "é".repeat(kPiece) };
  // Large buffers compare as bytes: a deep comparison of millions of elements takes seconds.
  const same = (a: Uint8Array, b: Uint8Array) => Buffer.from(a.buffer, a.byteOffset, a.length).equals(b);
  const u32 = (n: number) => new Uint8Array(new Uint32Array([n]).buffer);
  const json = new TextEncoder().encode('{"verifyCrc":true}');
  const envelopeBody = join([
    u32(json.length),
    json,
    u32(5),
    new TextEncoder().encode("bytes"),
    u32(envelope.bytes.length),
    envelope.bytes,
  ]);
  it.each([
    [
      "an envelope with a long byte buffer",
      envelope,
      "application/x-celqor-envelope",
      (body: Uint8Array) => same(body, envelopeBody),
    ],
    ["a raw body", raw, "application/octet-stream", (body: Uint8Array) => same(body, raw)],
    [
      "JSON text longer than a piece",
      text,
      "application/json",
      (body: Uint8Array) => JSON.parse(new TextDecoder().decode(body)).text === text.text,
    ],
  ])("sends %s in pieces that join into the whole body", async (_name, args, contentType, check) => {
    const { host, sent } = install(pieceShell(() => Response.json(null)));
    await host.invoke("cmd", args);
    const joined = join(sent.map((s) => bytesOf(s.body)));
    expect(check(joined)).toBe(true);
    const count = Math.ceil(joined.length / kPiece);
    expect(count).toBeGreaterThan(1);
    expect(sent.map((s) => [s.url, s.contentType, s.piece])).toEqual(
      Array.from({ length: count }, (_, i) => ["app://localhost/ipc/cmd", contentType, `1 ${i} ${count}`]),
    );
    for (const s of sent) expect(bytesOf(s.body).length).toBeLessThanOrEqual(kPiece);
  });

  it("a body of exactly one piece goes in one request", async () => {
    const { host, sent } = install();
    await host.invoke("cmd", pattern(kPiece));
    expect(sent.map((s) => s.piece)).toEqual([undefined]);
  });

  it.each([
    ["a later piece out of order", 1, 400, "IPC request piece out of order"],
    [
      "the first piece, when the shell has no room left for the call",
      0,
      503,
      "IPC request refused: the shell would hold more than 384 MiB of long calls at once; try again when those in progress finish",
    ],
  ])("a refused piece ends the call with the shell's text: %s", async (_name, refused, status, text) => {
    const { host, sent } = install((s) =>
      s.piece?.split(" ")[1] === String(refused) ? new Response(text, { status }) : new Response(null, { status: 204 }),
    );
    await expect(host.invoke("cmd", pattern(3 * kPiece))).rejects.toBe(text);
    expect(sent).toHaveLength(refused + 1);
  });

  // The shell's side of an answer in pieces: the first piece with its header, the rest on request.
  const heldAnswer = (body: Uint8Array, headers: Record<string, string>) => {
    let at = 0;
    return (s: Sent) => {
      if (s.url === "app://localhost/ipc-answer/7" && at > 0 && at < body.length) {
        const piece = body.slice(at, at + kPiece);
        at += piece.length;
        return new Response(piece);
      }
      if (s.url.startsWith("app://localhost/ipc-answer/"))
        return new Response("No IPC answer is held under 7", { status: 404 });
      at = Math.min(kPiece, body.length);
      return new Response(body.slice(0, at), { headers: { ...headers, "X-Celqor-Pieces": `7 ${body.length}` } });
    };
  };

  it("a byte-buffer answer in pieces resolves as the whole buffer", async () => {
    const body = pattern(2 * kPiece + 3);
    const { host, sent } = install(heldAnswer(body, { "X-Celqor-Answer": "bytes" }));
    const value = await host.invoke("x", {}, { bytes: true });
    expect(value).toBeInstanceOf(Uint8Array);
    expect(same(value as Uint8Array, body)).toBe(true);
    expect(sent.map((s) => s.url)).toEqual(["app://localhost/ipc/x", ...Array(2).fill("app://localhost/ipc-answer/7")]);
  });

  it("a JSON answer in pieces is decoded whole (a character may span two pieces)", async () => {
    const value = { text: `a${"é€".repeat(kPiece / 2)}` };
    const body = new TextEncoder().encode(JSON.stringify(value));
    const { host } = install(heldAnswer(body, {}));
    await expect(host.invoke("x", {})).resolves.toEqual(value);
  });

  it("an answer the shell no longer holds rejects with its text", async () => {
    const body = pattern(2 * kPiece);
    const answer = heldAnswer(body, { "X-Celqor-Answer": "bytes" });
    const { host } = install((s) =>
      s.url.includes("ipc-answer") ? new Response("No IPC answer is held under 7", { status: 404 }) : answer(s),
    );
    await expect(host.invoke("x", {}, { bytes: true })).rejects.toBe("No IPC answer is held under 7");
  });
});

describe("channels", () => {
  function collect(host: HostObject) {
    const got: unknown[] = [];
    const ch = host.channel((m) => got.push(m));
    return { ch, got };
  }

  it.each([
    ["in order", [0, 1, 2], [0, 1, 2]],
    ["early messages are held back until the gap fills", [2, 0, 3, 1], [0, 1, 2, 3]],
    ["a repeated message is delivered once", [0, 0, 1, 1], [0, 1]],
    ["a gap that never fills holds everything after it", [0, 2, 3], [0]],
  ])("delivers %s", (_name, order, expected) => {
    const { host } = install();
    const { ch, got } = collect(host);
    for (const seq of order) host.__deliver(ch.id, seq, JSON.stringify(seq));
    expect(got).toEqual(expected);
  });

  it("delivers late messages after the end is announced, then releases the channel", () => {
    const { host } = install();
    const { ch, got } = collect(host);
    host.__deliver(ch.id, 1, "1");
    host.__close(ch.id, 2);
    host.__deliver(ch.id, 0, "0");
    expect(got).toEqual([0, 1]);
    host.__deliver(ch.id, 2, "2"); // released: nothing more arrives
    expect(got).toEqual([0, 1]);
  });

  it("keeps delivering to the others when one callback throws", async () => {
    const { host } = install();
    const got: number[] = [];
    const ch = host.channel((m) => {
      if (m === 0) throw new Error("page bug");
      got.push(m as number);
    });
    const errors: unknown[] = [];
    const onError = (e: unknown) => errors.push(e);
    process.on("uncaughtException", onError);
    host.__deliver(ch.id, 0, "0");
    host.__deliver(ch.id, 1, "1");
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off("uncaughtException", onError);
    expect(got).toEqual([1]);
    expect(errors).toHaveLength(1);
  });

  it("gives each channel its own id", () => {
    const { host } = install();
    expect(host.channel().id).not.toBe(host.channel().id);
  });
});

describe("the bridge object", () => {
  it("cannot be replaced or modified by the page", () => {
    const { host, win } = install();
    expect(() => {
      "use strict";
      win.__CELQOR__ = {};
    }).toThrow();
    expect(win.__CELQOR__).toBe(host);
    expect(Object.isFrozen(host)).toBe(true);
  });

  it("is ready at once when the document has already loaded", async () => {
    const { host } = install();
    await expect(host.ready).resolves.toBeUndefined();
  });
});
