import { describe, expect, it } from "vitest";

import type { ColumnSpec } from "../../testing/columns.ts";
import { columnsAnswer } from "../../testing/columns.ts";
import { readStreamColumns, runningTimestamps, streamEventList } from "./columns.ts";
import { STREAM_EVENT } from "./event_types.ts";

/** Two events (ENTER then EXIT on context 3) and the five counters, as the back end writes them. */
function streamSpecs(): ColumnSpec[] {
  return [
    { name: "eventType", type: "u8", values: [1, 2] },
    { name: "ctxId", type: "u8", values: [3, 3] },
    { name: "deltaTicks", type: "u16", values: [10, 65535] },
    { name: "payload", type: "u32", values: [0x0800_1000, 4294967295] },
    { name: "framesReceived", type: "u32", values: [1] },
    { name: "framesValid", type: "u32", values: [1] },
    { name: "framesCrcError", type: "u32", values: [0] },
    { name: "droppedFrames", type: "u32", values: [2] },
    { name: "corruptBytesSkipped", type: "u32", values: [4294967295] },
  ];
}

/** The answer of the specs with `change` applied to the named column (undefined drops it). */
function answerWith(name: string, change: (c: ColumnSpec) => ColumnSpec | undefined): Uint8Array {
  const specs = streamSpecs().flatMap((c) => {
    if (c.name !== name) return [c];
    const changed = change(c);
    return changed ? [changed] : [];
  });
  return columnsAnswer("STRM", specs);
}

describe("readStreamColumns", () => {
  it("reads events and counters, the event columns in place", () => {
    const bytes = columnsAnswer("STRM", streamSpecs());
    const read = readStreamColumns(bytes);
    if (!read.ok) throw new Error(read.error);
    expect(streamEventList(read.value.events)).toEqual([
      { eventType: 1, eventName: "ENTER", ctxId: 3, deltaTicks: 10, payload: 0x0800_1000, timestampTicks: 10 },
      { eventType: 2, eventName: "EXIT", ctxId: 3, deltaTicks: 65535, payload: 4294967295, timestampTicks: 65545 },
    ]);
    expect(read.value.stats).toEqual({
      framesReceived: 1,
      framesValid: 1,
      framesCrcError: 0,
      droppedFrames: 2,
      corruptBytesSkipped: 4294967295,
    });
    expect(read.value.events.payload.buffer).toBe(bytes.buffer);
  });

  it.each<{ name: string; bytes: () => Uint8Array; error: string }>([
    {
      name: "another schema",
      bytes: () => columnsAnswer("DUMP", streamSpecs()),
      error: "schema",
    },
    {
      name: "a missing event column",
      bytes: () => answerWith("ctxId", () => undefined),
      error: "columnar answer: no column ctxId",
    },
    {
      name: "a missing counter",
      bytes: () => answerWith("droppedFrames", () => undefined),
      error: "columnar answer: no column droppedFrames",
    },
    {
      name: "deltas of another type",
      bytes: () => answerWith("deltaTicks", (c) => ({ ...c, type: "u32" })),
      error: "columnar answer: column deltaTicks holds u32, not u16",
    },
    {
      name: "an event column shorter than the others",
      bytes: () => answerWith("payload", (c) => ({ ...c, values: c.values.slice(0, 1) })),
      error: "columnar answer: payload has 1 elements, not 2",
    },
    {
      name: "a counter of two values",
      bytes: () => answerWith("framesValid", (c) => ({ ...c, values: [1, 1] })),
      error: "columnar answer: framesValid is not a single value",
    },
    {
      name: "an event type no decoder answers",
      bytes: () => answerWith("eventType", (c) => ({ ...c, values: [1, 15] })),
      error: "columnar answer: event type 15 is not decodable",
    },
  ])("refuses $name", ({ bytes, error }) => {
    const read = readStreamColumns(bytes());
    expect(read.ok).toBe(false);
    if (!read.ok) expect(read.error).toContain(error);
  });

  // Every cut of a good answer is refused, never read past its end.
  it("refuses the answer cut at any length", () => {
    const bytes = columnsAnswer("STRM", streamSpecs());
    for (let n = 0; n < bytes.length; n++) {
      const cut = new Uint8Array(bytes.subarray(0, n));
      expect(readStreamColumns(cut).ok, `cut at ${n}`).toBe(false);
    }
  });
});

describe("runningTimestamps", () => {
  it("adds EPOCH payloads and every other event's delta", () => {
    const { EPOCH, ENTER, EXIT } = STREAM_EVENT;
    const types = Uint8Array.of(ENTER, EPOCH, EXIT, EPOCH);
    const got = runningTimestamps(types, Uint16Array.of(5, 9, 7, 1), Uint32Array.of(99, 4294967295, 99, 0));
    expect([...got]).toEqual([5, 4294967300, 4294967307, 4294967307]);
  });

  // Beyond 2^53 a sum of doubles would drift; each timestamp is the exact count rounded once, as
  // JSON.parse reads the back end's digits.
  it("rounds each timestamp once beyond 2^53", () => {
    const n = 2 ** 21 + 3;
    const types = new Uint8Array(n).fill(STREAM_EVENT.EPOCH);
    const payloads = new Uint32Array(n).fill(4294967295);
    payloads[n - 2] = 1;
    const got = runningTimestamps(types, new Uint16Array(n), payloads);
    const exact = (i: number): bigint => BigInt(i + 1) * 4294967295n - (i >= n - 2 ? 4294967294n : 0n);
    for (const i of [n - 4, n - 3, n - 2, n - 1]) expect(got[i], `event ${i}`).toBe(Number(exact(i)));
  });
});
