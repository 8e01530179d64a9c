import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { streamEventList } from "./columns.ts";
import { decodeStreamFallback, eventTypeName, kSyncPayload } from "./decoder.ts";
import type { StreamDecodeStats } from "../records.ts";
import { concat, event, frame } from "../../testing/bytes.ts";

const ENTER = 1;
const EPOCH = 4;
const SYNC = 6;

interface Case {
  name: string;
  bytes: Uint8Array;
  verify?: boolean;
  stats: Partial<StreamDecodeStats>;
  names?: string[];
  timestamps?: number[];
}

const cases: Case[] = [
  { name: "empty buffer", bytes: new Uint8Array(0), stats: { framesReceived: 0, corruptBytesSkipped: 0 }, names: [] },
  {
    name: "sequence gap 7 to 10",
    bytes: concat(frame(7, [event(ENTER)]), frame(10, [event(ENTER)])),
    stats: { framesValid: 2, droppedFrames: 2 },
  },
  {
    name: "sequence wrap",
    bytes: concat(frame(65535, [event(ENTER)]), frame(0, [event(ENTER)])),
    stats: { framesValid: 2, droppedFrames: 0 },
  },
  // The same frame sent twice: nothing was lost between them.
  {
    name: "repeated sequence",
    bytes: concat(frame(7, [event(ENTER)]), frame(7, [event(ENTER)])),
    stats: { framesValid: 2, droppedFrames: 0 },
  },
  // Wrong stored CRC, not checked: accepted.
  {
    name: "bad CRC unchecked",
    bytes: frame(1, [event(ENTER), event(2)], 0x12345678),
    verify: false,
    stats: { framesValid: 1, framesCrcError: 0 },
    names: ["ENTER", "EXIT"],
  },
  // Wrong stored CRC, checked: the magic is skipped and the rest scanned as loose data. Sequence
  // 0x0100 has a zero low byte, so the 8 header bytes after the magic read as padding and the two
  // events then decode as loose events.
  {
    name: "bad CRC checked",
    bytes: frame(0x0100, [event(ENTER), event(2)], 0x12345678),
    stats: { framesReceived: 1, framesValid: 0, framesCrcError: 1, corruptBytesSkipped: 4 },
    names: ["ENTER", "EXIT"],
  },
  { name: "empty frame, CRC 0", bytes: frame(3, []), stats: { framesValid: 1, framesCrcError: 0 } },
  // An empty frame must store CRC 0.
  { name: "empty frame, CRC not 0", bytes: frame(3, [], 1), stats: { framesValid: 0, framesCrcError: 1 } },
  // The header declares 4 events, only 1 follows: everything from the frame's start is corrupt.
  {
    name: "truncated frame",
    bytes: concat(event(ENTER), frame(1, [event(ENTER), event(ENTER), event(ENTER), event(ENTER)]).subarray(0, 20)),
    stats: { framesReceived: 1, framesValid: 0, corruptBytesSkipped: 20 },
    names: ["ENTER"],
  },
  // A SYNC type byte whose 8-byte unit lacks the marker payload is one corrupt byte; the scan goes
  // on at the next byte, where an ENTER event starts.
  {
    name: "loose SYNC without marker",
    bytes: concat([SYNC], event(ENTER)),
    stats: { corruptBytesSkipped: 1 },
    names: ["ENTER"],
  },
  {
    name: "loose SYNC with marker",
    bytes: concat(event(SYNC, 0, kSyncPayload)),
    stats: { corruptBytesSkipped: 0 },
    names: ["SYNC"],
  },
  {
    name: "SYNC inside a frame needs no marker",
    bytes: frame(1, [event(SYNC, 1, 0)]),
    stats: { framesValid: 1 },
    names: ["SYNC"],
  },
  {
    name: "EPOCH adds its payload",
    bytes: concat(event(EPOCH, 3, 1_000_000), event(ENTER, 5)),
    stats: {},
    names: ["EPOCH", "ENTER"],
    timestamps: [1_000_000, 1_000_005],
  },
  { name: "three trailing bytes", bytes: concat(event(ENTER), [1, 2, 3]), stats: { corruptBytesSkipped: 3 } },
  // Types 0, 15 and 255 inside a frame are skipped without any count.
  {
    name: "unknown types in a frame",
    bytes: frame(1, [event(0), event(15), event(255), event(ENTER)]),
    stats: { framesValid: 1, corruptBytesSkipped: 0 },
    names: ["ENTER"],
  },
  {
    name: "stray byte before a loose event",
    bytes: concat([0xee], event(ENTER)),
    stats: { corruptBytesSkipped: 1 },
    names: ["ENTER"],
  },
  {
    name: "valid frame then 5 stray bytes",
    bytes: concat(frame(1, [event(ENTER), event(ENTER), event(ENTER)]), [9, 9, 9, 9, 9]),
    stats: { framesValid: 1, corruptBytesSkipped: 5 },
    names: ["ENTER", "ENTER", "ENTER"],
  },
];

/** A view of `bytes` that throws on any index read outside them. */
function guarded(bytes: Uint8Array): Uint8Array {
  return new Proxy(bytes, {
    get(target, prop) {
      if (typeof prop === "string" && /^-?\d+$/.test(prop) && !(Number(prop) >= 0 && Number(prop) < target.length)) {
        throw new RangeError(`read at ${prop} of ${target.length}`);
      }
      const value: unknown = Reflect.get(target, prop, target);
      return typeof value === "function" ? value.bind(target) : value;
    },
  });
}

describe("decodeStreamFallback", () => {
  it.each(cases)("$name", ({ bytes, verify, stats, names, timestamps }) => {
    const out = decodeStreamFallback(bytes, verify ?? true);
    expect(out.stats).toMatchObject(stats);
    if (names) expect(streamEventList(out.events).map((e) => e.eventName)).toEqual(names);
    if (timestamps) expect([...out.events.timestampTicks]).toEqual(timestamps);
  });

  it("names unknown types with two hex digits", () => {
    expect(eventTypeName(0)).toBe("UNKNOWN(0x00)");
    expect(eventTypeName(0xab)).toBe("UNKNOWN(0xAB)");
    expect(eventTypeName(14)).toBe("SLEEP_EXIT");
  });

  it("never reads out of range and keeps its counters consistent on random bytes", () => {
    const chunk = fc.oneof(
      fc.uint8Array({ maxLength: 40 }),
      fc.array(fc.tuple(fc.integer({ min: 0, max: 20 }), fc.nat(0xffff), fc.nat()), { maxLength: 5 }).chain((evs) =>
        fc.tuple(fc.nat(0xffff), fc.boolean()).map(([seq, good]) =>
          frame(
            seq,
            evs.map(([t, d, p]) => event(t, d, p)),
            good ? undefined : 7,
          ),
        ),
      ),
    );
    fc.assert(
      fc.property(fc.array(chunk, { maxLength: 8 }), fc.boolean(), (chunks, verify) => {
        const bytes = concat(...chunks);
        const { events, stats } = decodeStreamFallback(guarded(bytes), verify);
        expect(stats.framesValid + stats.framesCrcError).toBeLessThanOrEqual(stats.framesReceived);
        expect(stats.corruptBytesSkipped).toBeLessThanOrEqual(bytes.length);
        expect(events.length * 8).toBeLessThanOrEqual(bytes.length);
        let last = 0;
        for (const e of streamEventList(events)) {
          expect(e.eventType >= 1 && e.eventType <= 14).toBe(true);
          expect(e.timestampTicks).toBeGreaterThanOrEqual(last);
          last = e.timestampTicks;
        }
      }),
      { numRuns: 400 },
    );
  });
});
