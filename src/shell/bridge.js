// The page bridge, injected into the embedded page at document start, before any page script.
// Its presence on the window (window.__CELQOR__) is how the page knows it runs in the desktop shell.
//
// invoke(cmd, args, options) -> Promise: POST app://localhost/ipc/<cmd>. `args` is a plain object of
// named arguments (channels become {"$channel": id}; byte buffers, as Uint8Array or as long arrays
// of numbers 0..255, travel as bytes in an envelope and reach the command as arrays of numbers; a
// BigInt is written as a JSON integer with all its digits) or the bytes themselves (an ArrayBuffer
// or typed array, sent as the raw body with Content-Type application/octet-stream). Bodies are
// strings or ArrayBuffers, never Blobs. Resolves with the parsed JSON answer (a byte-buffer answer
// may travel as bytes: it still resolves as an array of numbers, or, with `options.bytes`, as a
// Uint8Array that starts its own buffer); rejects with the error text (a string). With
// `options.exactIntegers`, an integer of the answer beyond Number.MAX_SAFE_INTEGER in
// magnitude resolves as a BigInt of its exact digits (an unsigned 64-bit value), every other number
// as a number.
//
// A request or answer body longer than 1 MiB travels in pieces of 1 MiB, one request after the
// other (the shell's ipc_pieces.h): the engine moves one long body on the page's thread in one go,
// and the page could not draw meanwhile. The shell holds at most 384 MiB of such bodies at once
// (requests being joined and answers not yet fetched, together): a call that would pass that is
// refused at its first piece and rejects with the shell's text ("IPC request refused: ..."); a call
// it accepted is never dropped for another (an answer with no room left comes whole).
//
// channel(onmessage) -> Channel: passed as an argument; the back end posts to it through
// __deliver(id, seq, json) with seq counting from 0, and ends it with __close(id, count). Messages
// are handed to onmessage in seq order; early ones are held back until the gap is filled.
(() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__CELQOR__")) return;

  const kIpcBase = "app://localhost/ipc/";
  const kAnswerPieceBase = "app://localhost/ipc-answer/";
  const kPieceBytes = 1 << 20;
  let nextUpload = 1;
  const channels = new Map();
  let nextChannelId = 1;

  class Channel {
    constructor(onmessage) {
      this.id = nextChannelId++;
      this.onmessage = typeof onmessage === "function" ? onmessage : null;
      channels.set(this.id, { channel: this, next: 0, held: new Map(), end: -1 });
    }
    toJSON() {
      return { $channel: this.id };
    }
  }

  // Nested typed arrays and buffers (rare) become arrays of numbers; a BigInt keeps all its digits.
  function replacer(_key, value) {
    if (typeof value === "bigint") return JSON.rawJSON(value.toString());
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (ArrayBuffer.isView(value) && !(value instanceof DataView)) return Array.from(value);
    return value;
  }

  function rawBody(args) {
    if (args instanceof ArrayBuffer) return args;
    if (ArrayBuffer.isView(args)) {
      const view = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return view.slice().buffer;
    }
    return null;
  }

  // Arrays at least this long whose every element is an integer 0..255 travel as bytes.
  const kMinByteArray = 1024;

  // A top-level argument that can travel as bytes: its bytes, else null. The command sees the same
  // array of numbers either way; anything that is not a valid byte buffer stays JSON, so that the
  // back end refuses it with its own text.
  function byteArgument(value) {
    if (value instanceof Uint8Array || value instanceof Uint8ClampedArray) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (!Array.isArray(value) || value.length < kMinByteArray) return null;
    for (let i = 0; i < value.length; ++i) {
      const v = value[i];
      if (typeof v !== "number" || v !== (v & 255)) return null;
    }
    return new Uint8Array(value);
  }

  // The request body of named arguments: JSON text, or, when byte buffers are among them, the
  // envelope (u32 LE length + JSON of the other arguments, then per buffer u32 LE key length, key,
  // u32 LE byte count, bytes), always as an ArrayBuffer.
  function argumentsBody(args) {
    const rest = {};
    const buffers = [];
    for (const key of Object.keys(args)) {
      const bytes = byteArgument(args[key]);
      if (bytes) buffers.push([key, bytes]);
      else rest[key] = args[key];
    }
    const json = JSON.stringify(rest, replacer);
    if (buffers.length === 0) return { body: json, type: "application/json" };
    const encoder = new TextEncoder();
    const parts = [encoder.encode(json)];
    for (const [key, bytes] of buffers) parts.push(encoder.encode(key), bytes);
    const total = parts.reduce((n, part) => n + 4 + part.length, 0);
    const out = new Uint8Array(total);
    const view = new DataView(out.buffer);
    let offset = 0;
    for (const part of parts) {
      view.setUint32(offset, part.length, true);
      out.set(part, offset + 4);
      offset += 4 + part.length;
    }
    return { body: out.buffer, type: "application/x-celqor-envelope" };
  }

  function errorText(reason) {
    if (typeof reason === "string") return reason;
    if (reason && typeof reason.message === "string") return reason.message;
    return String(reason);
  }

  // POSTs `body` to `url`: in one request, or in pieces when long. Answers the response of the
  // last piece, or of the first piece the shell refused.
  async function post(url, body, type) {
    let bytes = null;
    if (body instanceof ArrayBuffer) bytes = body.byteLength > kPieceBytes ? new Uint8Array(body) : null;
    else if (body.length * 3 > kPieceBytes) bytes = new TextEncoder().encode(body);
    if (bytes === null || bytes.length <= kPieceBytes) {
      return fetch(url, { method: "POST", body, headers: { "Content-Type": type } });
    }
    const upload = nextUpload++;
    const count = Math.ceil(bytes.length / kPieceBytes);
    for (let index = 0; ; ++index) {
      const piece = bytes.slice(index * kPieceBytes, (index + 1) * kPieceBytes).buffer;
      const response = await fetch(url, {
        method: "POST",
        body: piece,
        headers: { "Content-Type": type, "X-Celqor-Piece": `${upload} ${index} ${count}` },
      });
      if (index === count - 1 || !response.ok) return response;
    }
  }

  // The answer's whole body as bytes: the response's own, followed by the pieces the shell holds
  // when it answered only the first.
  async function bodyBytes(response) {
    const first = new Uint8Array(await response.arrayBuffer());
    const pieces = response.headers.get("X-Celqor-Pieces");
    if (pieces === null) return first;
    const [id, total] = pieces.split(" ").map(Number);
    const out = new Uint8Array(total);
    out.set(first, 0);
    for (let at = first.length; at < total; ) {
      const next = await fetch(kAnswerPieceBase + id, { method: "POST", body: "", headers: {} });
      if (!next.ok) throw await next.text();
      const piece = new Uint8Array(await next.arrayBuffer());
      if (piece.length === 0 || piece.length > total - at) throw "IPC answer pieces do not add up";
      out.set(piece, at);
      at += piece.length;
    }
    return out;
  }

  // A byte-buffer answer may arrive as the bytes themselves; the page gets numbers unless it asked
  // for the bytes.
  async function answerOf(response, wantBytes) {
    if (response.headers.get("X-Celqor-Answer") === "bytes") {
      const bytes = await bodyBytes(response);
      if (wantBytes) return { value: bytes };
      const out = new Array(bytes.length);
      for (let i = 0; i < bytes.length; ++i) out[i] = bytes[i];
      return { value: out };
    }
    if (response.headers.get("X-Celqor-Pieces") === null) return { text: await response.text() };
    return { text: new TextDecoder().decode(await bodyBytes(response)) };
  }

  // JSON.parse reviver of exactIntegers: the number's own source text decides, before rounding.
  function exactInteger(_key, value, context) {
    if (typeof value !== "number" || Number.isSafeInteger(value) || !context) return value;
    return /^-?[0-9]+$/.test(context.source) ? BigInt(context.source) : value;
  }

  async function invoke(cmd, args, options) {
    const raw = rawBody(args);
    const { body, type } = raw
      ? { body: raw, type: "application/octet-stream" }
      : argumentsBody(args === undefined || args === null ? {} : args);
    let response;
    let answer;
    try {
      response = await post(kIpcBase + encodeURIComponent(String(cmd)), body, type);
      answer = await answerOf(response, Boolean(options && options.bytes));
    } catch (reason) {
      throw errorText(reason);
    }
    if (!response.ok) throw answer.text;
    if ("value" in answer) return answer.value;
    const value = JSON.parse(answer.text, options && options.exactIntegers ? exactInteger : undefined);
    // A byte-buffer answer that came as JSON text (an array of numbers) still resolves as bytes.
    if (options && options.bytes && Array.isArray(value)) return Uint8Array.from(value);
    return value;
  }

  function release(id, state) {
    if (state.end >= 0 && state.next >= state.end) channels.delete(id);
  }

  function deliver(id, seq, json) {
    const state = channels.get(id);
    if (!state || seq < state.next) return;
    state.held.set(seq, json);
    while (state.held.has(state.next)) {
      const text = state.held.get(state.next);
      state.held.delete(state.next);
      state.next++;
      const handler = state.channel.onmessage;
      if (handler) {
        try {
          handler(JSON.parse(text));
        } catch (error) {
          queueMicrotask(() => {
            throw error;
          });
        }
      }
    }
    release(id, state);
  }

  function close(id, count) {
    const state = channels.get(id);
    if (!state) return;
    state.end = count;
    release(id, state);
  }

  const ready = new Promise((resolve) => {
    if (document.readyState === "complete") resolve();
    else window.addEventListener("load", () => resolve(), { once: true });
  });

  Object.defineProperty(window, "__CELQOR__", {
    value: Object.freeze({
      invoke,
      channel: (onmessage) => new Channel(onmessage),
      Channel,
      ready,
      __deliver: deliver,
      __close: close,
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
