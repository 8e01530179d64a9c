import { describe, expect, it } from "vitest";

import { concat, event, frame } from "../../testing/bytes.ts";
import { columnsAnswer, streamPieceAnswer, streamPieceSpecs } from "../../testing/columns.ts";
import type { ColumnSpec, PieceSpec } from "../../testing/columns.ts";
import { decodeStreamFallback } from "./decoder.ts";
import { STREAM_EVENT } from "./event_types.ts";
import { StreamAssembler, readStreamPiece } from "./pieces.ts";
import type { StreamPiece } from "./pieces.ts";

const { ENTER, EXIT, EPOCH, ISR_ENTER } = STREAM_EVENT;

function pieceOf(spec: PieceSpec): StreamPiece {
  const read = readStreamPiece(streamPieceAnswer(spec));
  if (!read.ok) throw new Error(read.error);
  return read.value;
}

describe("readStreamPiece", () => {
  it("reads the runs, the bytes settled, the sequence number and counts past 2^32", () => {
    const piece = pieceOf({
      runs: [
        [12, 3],
        [44, 1],
      ],
      consumed: 52,
      sequence: 65535,
      counts: { framesReceived: 2, droppedFrames: 2 ** 40 },
    });
    expect([...piece.runStart]).toEqual([12, 44]);
    expect([...piece.runLength]).toEqual([3, 1]);
    expect(piece.consumed).toBe(52);
    expect(piece.sequence).toBe(65535);
    expect(piece.counts).toEqual({
      framesReceived: 2,
      framesValid: 0,
      framesCrcError: 0,
      droppedFrames: 2 ** 40,
      corruptBytesSkipped: 0,
    });
    expect(pieceOf({ runs: [], consumed: 0, sequence: null }).sequence).toBeNull();
  });

  const changed = (name: string, change: (c: ColumnSpec) => ColumnSpec | null): Uint8Array =>
    columnsAnswer(
      "STPC",
      streamPieceSpecs({ runs: [[0, 1]], consumed: 8, sequence: 3 }).flatMap((c) => {
        if (c.name !== name) return [c];
        const next = change(c);
        return next ? [next] : [];
      }),
    );

  it.each<{ name: string; bytes: () => Uint8Array; error: RegExp }>([
    {
      name: "another schema",
      bytes: () => columnsAnswer("STRM", streamPieceSpecs({ runs: [], consumed: 0, sequence: null })),
      error: /schema/,
    },
    {
      name: "runs of two lengths",
      bytes: () => changed("runLength", (c) => ({ ...c, values: [1, 1] })),
      error: /runLength/,
    },
    { name: "no bytes settled", bytes: () => changed("consumed", () => null), error: /consumed/ },
    {
      name: "two sequence numbers",
      bytes: () => changed("sequence", (c) => ({ ...c, values: [1, 2] })),
      error: /sequence/,
    },
    {
      name: "a sequence number above 16 bits",
      bytes: () => changed("sequence", (c) => ({ ...c, values: [65536] })),
      error: /sequence/,
    },
    { name: "a missing count", bytes: () => changed("framesValid", () => null), error: /framesValid/ },
    {
      name: "a count of two values",
      bytes: () => changed("droppedFrames", (c) => ({ ...c, values: [1, 2] })),
      error: /count/,
    },
  ])("refuses $name", ({ bytes, error }) => {
    const read = readStreamPiece(bytes());
    expect(read.ok).toBe(false);
    if (!read.ok) expect(read.error).toMatch(error);
  });
});

describe("StreamAssembler", () => {
  // Three pieces as the back end settles them: a frame and a loose event; a loose event one byte
  // after a junk byte (read byte by byte) and an EPOCH past 2^32; a frame with an unknown type in it.
  const first = concat(
    frame(1, [event(ENTER, 5, 0x0800_1001, 1), event(ENTER, 7, 0x0800_2001, 1)]),
    event(EXIT, 3, 0, 1),
  );
  const second = concat([0xf7], event(EXIT, 2, 0, 1), event(EPOCH, 0, 0xffff_ffff), event(ISR_ENTER, 9, 7, 2));
  const third = frame(4, [event(EXIT, 1, 0, 2), event(15, 1), event(ENTER, 65535, 0x0800_3001, 3)]);
  const pieces: [Uint8Array, PieceSpec][] = [
    [first, { runs: [[12, 3]], consumed: first.length, sequence: 1, counts: { framesReceived: 1, framesValid: 1 } }],
    [second, { runs: [[1, 3]], consumed: second.length, sequence: 1, counts: { corruptBytesSkipped: 1 } }],
    [
      third,
      {
        runs: [
          [12, 1],
          [28, 1],
        ],
        consumed: third.length,
        sequence: 4,
        counts: { framesReceived: 1, framesValid: 1, droppedFrames: 2 },
      },
    ],
  ];

  it("puts the pieces' events together with their running timestamps, as one decoding does", () => {
    const assembler = new StreamAssembler(64);
    const starts = pieces.map(([bytes, spec]) => {
      const from = assembler.append(bytes, pieceOf(spec));
      if (!from.ok) throw new Error(from.error);
      return from.value;
    });
    expect(starts).toEqual([0, 3, 6]);
    expect(assembler.finish()).toEqual(decodeStreamFallback(concat(first, second, third), true));
  });

  it("adds the pieces' counts, each stopping at 2^32 - 1", () => {
    const assembler = new StreamAssembler(0);
    for (const droppedFrames of [2 ** 31, 2 ** 31, 5]) {
      expect(
        assembler.append(
          new Uint8Array(0),
          pieceOf({ runs: [], consumed: 0, sequence: 1, counts: { droppedFrames, framesValid: 1 } }),
        ).ok,
      ).toBe(true);
    }
    expect(assembler.finish().stats).toMatchObject({ droppedFrames: 2 ** 32 - 1, framesValid: 3 });
  });

  it.each<{ name: string; spec: PieceSpec; bytes?: Uint8Array; capacity?: number; error: RegExp }>([
    { name: "runs past the bytes settled", spec: { runs: [[12, 3]], consumed: 30, sequence: 1 }, error: /outside/ },
    {
      name: "overlapping runs",
      spec: {
        runs: [
          [12, 2],
          [20, 1],
        ],
        consumed: first.length,
        sequence: 1,
      },
      error: /outside/,
    },
    {
      name: "more bytes settled than sent",
      spec: { runs: [], consumed: first.length + 1, sequence: 1 },
      error: /settled/,
    },
    {
      name: "a run over a frame header",
      spec: { runs: [[0, 1]], consumed: first.length, sequence: 1 },
      error: /not decodable/,
    },
    {
      name: "an unknown type",
      bytes: third,
      spec: { runs: [[12, 2]], consumed: third.length, sequence: 4 },
      error: /type 15/,
    },
    {
      name: "more events than room",
      capacity: 2,
      spec: { runs: [[12, 3]], consumed: first.length, sequence: 1 },
      error: /more events/,
    },
  ])("refuses $name and stays as it was", ({ spec, bytes = first, capacity = 64, error }) => {
    const assembler = new StreamAssembler(capacity);
    const refused = assembler.append(bytes, pieceOf(spec));
    expect(refused.ok).toBe(false);
    if (!refused.ok) expect(refused.error).toMatch(error);
    expect(assembler.events().length).toBe(0);
    expect(assembler.finish().stats.framesValid).toBe(0);
  });
});
