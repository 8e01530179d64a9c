import { describe, expect, it } from "vitest";

import type { ColumnSpec } from "../../testing/columns.ts";
import { columnsAnswer } from "../../testing/columns.ts";
import { readStreamColumns, streamEventList } from "./columns.ts";

/** Two events (ENTER then EXIT on context 3) and the five counters, as the back end writes them. */
function streamSpecs(): ColumnSpec[] {
  return [
    { name: "eventType", type: "u8", values: [1, 2] },
    { name: "ctxId", type: "u8", values: [3, 3] },
    { name: "deltaTicks", type: "u16", values: [10, 65535] },
    { name: "payload", type: "u32", values: [0x0800_1000, 4294967295] },
    { name: "timestampTicks", type: "f64", values: [10, 65545] },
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
    expect(read.value.events.timestampTicks.buffer).toBe(bytes.buffer);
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
      name: "timestamps of another type",
      bytes: () => answerWith("timestampTicks", (c) => ({ ...c, type: "u64" })),
      error: "columnar answer: column timestampTicks holds u64, not f64",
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
