import { describe, expect, it } from "vitest";

import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { decodeStreamFallback } from "../model/formats/prof_stream/decoder.ts";
import { STREAM_EVENT } from "../model/formats/prof_stream/event_types.ts";
import { deriveTimeline } from "../model/jobs/stream_jobs.ts";
import { buildDump, event, framedStream } from "../model/testing/bytes.ts";
import { dumpColumnsAnswer, streamPieceAnswer } from "../model/testing/columns.ts";
import { firstDifference } from "../model/testing/compare.ts";
import { kStreamPieceBytes, openStream, parseDump } from "./parse.ts";
import type { StreamBytes } from "./parse.ts";
import { testContext } from "./test_support.ts";

const { ENTER, EXIT } = STREAM_EVENT;

describe("parseDump in the desktop shell", () => {
  // More records than one slice: the records built across turns of the event loop are the dump's.
  it("reads the back end's columns, slice after slice", async () => {
    const bytes = buildDump({
      records: Array.from({ length: 20_000 }, (_, i) => ({ fn: 0x08000000 + 4 * i, caller: i % 7, calls: i + 1 })),
    });
    const parsed = parseDumpFallback(bytes);
    if (!parsed.ok) throw new Error(parsed.error);
    const expected = { ...parsed.value, header: { ...parsed.value.header, extMetadata: null, crashInfo: null } };
    const ctx = testContext({ parse_dump_columns: () => dumpColumnsAnswer(expected) }, { desktop: true });
    expect(await parseDump(ctx, bytes, false)).toEqual(expected);
  });

  it("rejects with the reader's text when the answer is malformed", async () => {
    const ctx = testContext({ parse_dump_columns: () => new Uint8Array(8) }, { desktop: true });
    await expect(parseDump(ctx, new Uint8Array(0), false)).rejects.toBe("columnar answer: shorter than its header");
  });
});

describe("openStream in the desktop shell", () => {
  // 2.6 MB of whole frames of 100 events (812 bytes each), sequence numbers from 0: three pieces.
  const events = new Uint8Array(8 * 320_000);
  for (let i = 0; i < events.length / 8; i++)
    events.set(event(i % 2 === 0 ? ENTER : EXIT, 1 + (i % 50), 0x0800_0001), 8 * i);
  const stream = framedStream(events, 100);
  const framesPerPiece = Math.floor(kStreamPieceBytes / 812);
  const naming = { symbols: null, taskNames: null };

  it.each([
    { name: "where the page guesses", short: null },
    // As it would if it rejected that frame and found it again at the start of the next piece.
    { name: "one frame short of the guess in the second piece", short: framesPerPiece },
  ])("puts the stream and its timeline together from pieces the back end settles $name", async ({ short }) => {
    const firstFrames: number[] = [];
    // A back end for whole valid frames: a piece settles its whole frames and names their events,
    // except that the piece whose first frame is `short` settles one frame less.
    const ctx = testContext(
      {
        parse_stream_piece: (args) => {
          const { bytes, sequenceSeen, sequence, last } = args as {
            bytes: Uint8Array;
            sequenceSeen: boolean;
            sequence: number;
            last: boolean;
          };
          const seqAt = (p: number): number => (bytes[p + 4] as number) | ((bytes[p + 5] as number) << 8);
          firstFrames.push(seqAt(0));
          const runs: [number, number][] = [];
          let p = 0;
          while (p + 812 <= bytes.length && !(seqAt(0) === short && p + 2 * 812 > bytes.length)) {
            runs.push([p + 12, 100]);
            p += 812;
          }
          return streamPieceAnswer({
            runs,
            consumed: last ? bytes.length : p,
            sequence: runs.length > 0 ? seqAt(p - 812) : sequenceSeen ? sequence : null,
            counts: { framesReceived: runs.length, framesValid: runs.length },
          });
        },
      },
      { desktop: true },
    );
    const source: StreamBytes = {
      size: stream.length,
      read: (start, end) => Promise.resolve(stream.slice(start, end)),
    };
    const opened = await openStream(ctx, source, true, naming);
    const whole = decodeStreamFallback(stream, true);
    expect(firstDifference(opened.stream, whole)).toBeNull();
    expect(firstDifference(opened.scene, deriveTimeline(whole.events, naming))).toBeNull();
    if (short === null) {
      expect(firstFrames).toEqual([0, 1, 2].map((k) => k * framesPerPiece));
    } else {
      // The pieces sent on the guess go unused: the third is sent again one frame earlier.
      expect(firstFrames).toContain(2 * framesPerPiece);
      expect(firstFrames).toContain(2 * framesPerPiece - 1);
    }
  });
});
