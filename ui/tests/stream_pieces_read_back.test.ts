// Streams decoded by the back end piece by piece (parse_stream_piece through celqor-ipc, when a
// build of the harness is found), as the page opens them inside the desktop shell: put together
// from the pieces' answers, a stream and its timeline are exactly those of the stream decoded
// whole, whether the pieces are a few bytes long (so that they end at every kind of place in frames
// and events) or as long as the page makes them; and where a piece whose frames were all accepted
// settles is what the page foresees to send the next one early.
import { afterAll, describe, expect, it } from "vitest";

import { openStream } from "../src/controllers/parse.ts";
import type { StreamBytes } from "../src/controllers/parse.ts";
import { testContext } from "../src/controllers/test_support.ts";
import { TimelineSceneBuilder } from "../src/model/analysis/timeline_index.ts";
import { TimelineSpansBuilder } from "../src/model/analysis/timeline_spans.ts";
import { decodeStreamFallback } from "../src/model/formats/prof_stream/decoder.ts";
import { StreamAssembler, guessSettled, readStreamPiece } from "../src/model/formats/prof_stream/pieces.ts";
import { deriveTimeline } from "../src/model/jobs/stream_jobs.ts";
import { firstDifference } from "../src/model/testing/compare.ts";
import { variedStream } from "../src/model/testing/streams.ts";
import { harness, harnessSession } from "./harness.ts";
import type { HarnessSession } from "./harness.ts";
import { asJson, streamFixtures as fixtures } from "./stream_fixtures.ts";

const ipc = harness();
const session: HarnessSession | null = ipc === null ? null : harnessSession(ipc);
afterAll(() => session?.close());

const naming = { symbols: new Map([[0x0800_0040, { name: "control_loop" }]]), taskNames: null };

/** parse_stream_piece through the harness, its columnar answer as bytes. */
async function pieceAnswer(
  bytes: Uint8Array,
  verifyCrc: boolean,
  sequence: number | null,
  last: boolean,
): Promise<Uint8Array> {
  const answer = await (session as HarnessSession).call("parse_stream_piece", {
    bytes: [...bytes],
    verifyCrc,
    sequenceSeen: sequence !== null,
    sequence: sequence ?? 0,
    last,
  });
  if (answer.error !== undefined) throw new Error(answer.error);
  return Uint8Array.from(answer.ok as number[]);
}

/**
 * The stream in pieces of `size` bytes (longer while a piece settles nothing), each piece's events
 * and spans added as its answer arrives.
 */
async function inPieces(bytes: Uint8Array, verifyCrc: boolean, size: number) {
  const capacity = Math.floor(bytes.length / 8);
  const events = new StreamAssembler(capacity);
  const spans = new TimelineSpansBuilder(capacity, naming.symbols, naming.taskNames);
  const scene = new TimelineSceneBuilder();
  let at = 0;
  let want = size;
  let sequence: number | null = null;
  for (;;) {
    const last = bytes.length - at <= want;
    const piece = bytes.slice(at, last ? bytes.length : at + want);
    const read = readStreamPiece(await pieceAnswer(piece, verifyCrc, sequence, last));
    if (!read.ok) throw new Error(read.error);
    // Where a piece whose frames were all accepted settles is foreseen from its bytes.
    if (!last && read.value.counts.framesCrcError === 0)
      expect(guessSettled(piece, sequence)).toEqual({ consumed: read.value.consumed, sequence: read.value.sequence });
    const from = events.append(piece, read.value);
    if (!from.ok) throw new Error(from.error);
    const before = spans.length;
    spans.add(events.events(), from.value, events.events().length);
    scene.add(spans.spans(), before, spans.length, (at + read.value.consumed) / Math.max(1, bytes.length));
    if (last) break;
    at += read.value.consumed;
    want = read.value.consumed === 0 ? want * 2 : size;
    sequence = read.value.sequence;
  }
  return { stream: events.finish(), scene: scene.finish(spans.spans()) };
}

describe.skipIf(ipc === null)("streams decoded by the back end piece by piece", () => {
  it.each(fixtures.flatMap((f) => [7, 100].map((size) => ({ ...f, size }))))(
    "$name ($mode) in pieces of $size bytes",
    async ({ bytes, mode, expected, size }) => {
      const { stream } = await inPieces(bytes, mode === "verify", size);
      expect(asJson(stream)).toEqual(expected);
    },
  );

  it.each([
    { verify: true, size: 997 },
    { verify: false, size: 4096 },
  ])(
    "a varied stream (verify $verify) in pieces of $size bytes has the timeline of the whole",
    async ({ verify, size }) => {
      const bytes = variedStream(150);
      const whole = decodeStreamFallback(bytes, verify);
      const { stream, scene } = await inPieces(bytes, verify, size);
      expect(firstDifference(stream, whole)).toBeNull();
      expect(firstDifference(scene, deriveTimeline(whole.events, naming))).toBeNull();
    },
  );

  it("opens a stream of several pieces as the page does, with the timeline its whole decoding gives", async () => {
    const bytes = variedStream(2100);
    const ctx = testContext(
      {
        parse_stream_piece: async (args) => {
          const a = args as {
            bytes: Uint8Array;
            verifyCrc: boolean;
            sequenceSeen: boolean;
            sequence: number;
            last: boolean;
          };
          return pieceAnswer(a.bytes, a.verifyCrc, a.sequenceSeen ? a.sequence : null, a.last);
        },
      },
      { desktop: true },
    );
    const source: StreamBytes = { size: bytes.length, read: (start, end) => Promise.resolve(bytes.slice(start, end)) };
    const opened = await openStream(ctx, source, true, naming);
    expect(ctx.bridge.calls.length).toBeGreaterThanOrEqual(2);
    // The page's own decoder gives what the back end gives for the whole stream (the golden fixtures
    // hold the two equal).
    const whole = decodeStreamFallback(bytes, true);
    expect(firstDifference(opened.stream, whole)).toBeNull();
    expect(firstDifference(opened.scene, deriveTimeline(whole.events, naming))).toBeNull();
  }, 60_000);
});
