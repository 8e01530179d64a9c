// The stream's jobs through the worker client, with the copying and moving rules of postMessage: a
// stream opened from the back end's columnar answer or from the file itself arrives with the same
// timeline the main thread would derive, and what was handed over can no longer be read.
import { describe, expect, it } from "vitest";

import { STREAM_EVENT } from "../model/formats/prof_stream/event_types.ts";
import { decodeStreamFallback } from "../model/formats/prof_stream/decoder.ts";
import { deriveTimeline } from "../model/jobs/stream_jobs.ts";
import { streamColumnsAnswer } from "../model/testing/columns.ts";
import { concat, event, frame } from "../model/testing/bytes.ts";
import { inlineWorkerClient } from "./worker_client.ts";

const { ENTER, EXIT, ISR_ENTER, ISR_EXIT, SLA_BREACH } = STREAM_EVENT;

/** A nested call on context 1, an interrupt on context 0 and a breach, in one frame and loose. */
const kFile = (): Uint8Array =>
  concat(
    frame(0, [event(ENTER, 5, 0x0800_1001, 1), event(ENTER, 5, 0x0800_2001, 1), event(EXIT, 10, 0, 1)]),
    event(ISR_ENTER, 1, 7, 0),
    event(ISR_EXIT, 4, 7, 0),
    event(EXIT, 3, 0, 1),
    event(SLA_BREACH, 300, 0x0800_1001, 1),
  );

/** The columnar answer the back end gives for `stream`. */
const answerOf = streamColumnsAnswer;

const kNaming = { symbols: new Map([[0x0800_1000, { name: "control_loop" }]]), taskNames: new Map([[1, "Motor"]]) };

describe("stream jobs in the worker", () => {
  const expected = decodeStreamFallback(kFile(), true);
  const expectedScene = deriveTimeline(expected.events, kNaming);

  it.each([
    { source: "the back end's columnar answer", bytes: () => answerOf(expected), kind: "columns" as const },
    { source: "the file, by the page's decoder", bytes: kFile, kind: "file" as const },
  ])("opens $source with its timeline, the bytes moved", async ({ bytes, kind }) => {
    const given = bytes();
    const source = kind === "columns" ? { kind, bytes: given } : { kind, bytes: given, verifyCrc: true };
    const opened = await inlineWorkerClient().run("stream-open", { source, naming: kNaming }, [
      given.buffer as ArrayBuffer,
    ]);
    expect(given.byteLength).toBe(0);
    expect(opened.stream).toEqual(expected);
    expect(opened.scene).toEqual(expectedScene);
    expect(opened.scene.spans.labels).toContain("control_loop");
    expect(opened.scene.lanes.map((l) => l.name)).toEqual(["Motor", "Interrupts (ISR)"]);
  });

  it("refuses a broken columnar answer with the reader's text", async () => {
    const broken = answerOf(expected).slice(0, 40);
    await expect(
      inlineWorkerClient().run("stream-open", { source: { kind: "columns", bytes: broken }, naming: kNaming }),
    ).rejects.toMatch(/^columnar answer/);
  });

  it("derives a timeline under a new naming from events the page keeps", async () => {
    const stream = decodeStreamFallback(kFile(), true);
    const scene = await inlineWorkerClient().run("timeline-scene", {
      events: stream.events,
      naming: { symbols: null, taskNames: null },
    });
    expect(stream.events.length).toBe(expected.events.length);
    expect(scene.lanes.map((l) => l.name)).toEqual(["Task #1", "Interrupts (ISR)"]);
    expect(scene.spans.labels).toContain("0x08001001");
  });
});
