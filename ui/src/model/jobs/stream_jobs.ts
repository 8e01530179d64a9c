// The stream's jobs: a decoded stream made ready for the timeline off the main thread. Opening
// reads the back end's columnar answer (or decodes the file with the page's own decoder, outside the
// desktop shell) and derives the timeline from it; a stream the back end decodes piece by piece is
// put together here as its pieces arrive, its spans and drawing index growing with it, so that little
// is left to do after the last piece; a new naming derives the timeline again from events already
// decoded. Everything answered moves to the page without a copy.

import type { TimelineScene } from "../analysis/timeline_index.ts";
import { TimelineSceneBuilder, buildTimelineScene } from "../analysis/timeline_index.ts";
import type { SpanSymbols, TaskNames } from "../analysis/timeline_spans.ts";
import { TimelineSpansBuilder, buildTimelineSpans } from "../analysis/timeline_spans.ts";
import { readStreamColumns, streamBuffers } from "../formats/prof_stream/columns.ts";
import { decodeStreamFallback } from "../formats/prof_stream/decoder.ts";
import { StreamAssembler, readStreamPiece } from "../formats/prof_stream/pieces.ts";
import type { DecodedStream, StreamEventColumns } from "../formats/records.ts";
import type { HeldValues, JobAnswer } from "./job.ts";

/** How spans are named: the symbols and task names of the timeline. */
export interface SpanNamingArgs {
  readonly symbols: SpanSymbols | null;
  readonly taskNames: TaskNames | null;
}

/** The bytes to open: the back end's columnar answer, or the file itself for the page's decoder. */
export type StreamSource =
  | { readonly kind: "columns"; readonly bytes: Uint8Array }
  | { readonly kind: "file"; readonly bytes: Uint8Array; readonly verifyCrc: boolean };

export interface OpenedStream {
  readonly stream: DecodedStream;
  readonly scene: TimelineScene;
}

/**
 * Names of the User Timing measures (read by the benchmarks and profilers; taken in the worker and
 * again in the page's timeline): reading a stream's pieces into events, span building, and the lanes
 * and drawing index built from the spans. A stream opened piece by piece takes each from its first
 * piece to its last (the index to its end), with the time actually spent as `busyMs` of the detail.
 */
export const kReadMeasure = "timeline: read";
export const kSpansMeasure = "timeline: spans";
export const kIndexMeasure = "timeline: index";

/** The buffers under a scene's typed arrays, each once. */
export function sceneBuffers(scene: TimelineScene): ArrayBuffer[] {
  const views: ArrayBufferView[] = [];
  const s = scene.spans;
  views.push(s.lane, s.label, s.depth, s.startTicks, s.endTicks, s.sla, scene.laneOf);
  for (const lane of scene.tracks)
    for (const t of lane) views.push(t.starts, t.ends, t.spans, t.widest, t.widestOf1024);
  for (const lane of scene.covers)
    for (const c of lane) if (c) views.push(c.starts, c.ends, c.spans, c.members, c.single);
  return [...new Set(views.map((v) => v.buffer as ArrayBuffer))];
}

/** Spans, lanes and drawing index of `events` under a naming. */
export function deriveTimeline(events: StreamEventColumns, naming: SpanNamingArgs): TimelineScene {
  const started = performance.now();
  const spans = buildTimelineSpans(events, naming.symbols, naming.taskNames);
  const built = performance.now();
  const scene = buildTimelineScene(spans);
  const indexed = performance.now();
  performance.measure(kSpansMeasure, {
    start: started,
    end: built,
    detail: { events: events.length, spans: spans.length },
  });
  performance.measure(kIndexMeasure, { start: built, end: indexed });
  return scene;
}

export function openStreamJob(args: { source: StreamSource; naming: SpanNamingArgs }): JobAnswer<OpenedStream> {
  const { source } = args;
  let stream: DecodedStream;
  if (source.kind === "columns") {
    const read = readStreamColumns(source.bytes);
    if (!read.ok) throw read.error;
    stream = read.value;
  } else {
    stream = decodeStreamFallback(source.bytes, source.verifyCrc);
  }
  const scene = deriveTimeline(stream.events, args.naming);
  return { value: { stream, scene }, transfer: [...new Set([...streamBuffers(stream), ...sceneBuffers(scene)])] };
}

export function timelineSceneJob(args: {
  events: StreamEventColumns;
  naming: SpanNamingArgs;
}): JobAnswer<TimelineScene> {
  const scene = deriveTimeline(args.events, args.naming);
  return { value: scene, transfer: sceneBuffers(scene) };
}

/** A stream being opened piece by piece: its events, spans and scene so far. */
class StreamOpening {
  readonly events: StreamAssembler;
  readonly spans: TimelineSpansBuilder;
  readonly scene = new TimelineSceneBuilder();
  /** When the first piece arrived and the last was done, and the time each part took (ms). */
  firstPiece = -1;
  lastPiece = -1;
  reading = 0;
  spanning = 0;
  indexing = 0;

  /** Bytes of the stream decoded so far. */
  settled = 0;

  constructor(
    readonly size: number,
    naming: SpanNamingArgs,
  ) {
    // A stream of L bytes holds at most L / 8 events, and each makes at most one span.
    const capacity = Math.floor(size / 8);
    this.events = new StreamAssembler(capacity);
    this.spans = new TimelineSpansBuilder(capacity, naming.symbols, naming.taskNames);
  }
}

function openingOf(held: HeldValues, id: number): StreamOpening {
  const opening = held.get(id);
  if (!(opening instanceof StreamOpening)) throw `No stream is being opened under ${id}`;
  return opening;
}

/** Starts opening a stream of `size` bytes under a naming; answers the id its pieces go to. */
export function streamBeginJob(args: { size: number; naming: SpanNamingArgs }, held: HeldValues): JobAnswer<number> {
  return { value: held.hold(new StreamOpening(args.size, args.naming)), transfer: [] };
}

/**
 * The next piece of stream `id`: the bytes sent to the back end and its columnar answer. Its events
 * join the stream, the spans they close join the spans, and those join the scene.
 */
export function streamPieceJob(
  args: { id: number; bytes: Uint8Array; answer: Uint8Array },
  held: HeldValues,
): JobAnswer<null> {
  const opening = openingOf(held, args.id);
  const t0 = performance.now();
  if (opening.firstPiece < 0) opening.firstPiece = t0;
  const piece = readStreamPiece(args.answer);
  if (!piece.ok) throw piece.error;
  const from = opening.events.append(args.bytes, piece.value);
  if (!from.ok) throw from.error;
  const events = opening.events.events();
  const t1 = performance.now();
  const spanFrom = opening.spans.length;
  opening.spans.add(events, from.value, events.length);
  const t2 = performance.now();
  opening.settled += piece.value.consumed;
  opening.scene.add(opening.spans.spans(), spanFrom, opening.spans.length, opening.settled / Math.max(1, opening.size));
  const t3 = performance.now();
  opening.reading += t1 - t0;
  opening.spanning += t2 - t1;
  opening.indexing += t3 - t2;
  opening.lastPiece = t3;
  return { value: null, transfer: [] };
}

/** The stream `id` after its last piece, with its timeline; nothing stays held. */
export function streamEndJob(args: { id: number }, held: HeldValues): JobAnswer<OpenedStream> {
  const opening = openingOf(held, args.id);
  held.release(args.id);
  const t0 = performance.now();
  const stream = opening.events.finish();
  const spans = opening.spans.spans();
  const scene = opening.scene.finish(spans);
  const t1 = performance.now();
  const first = opening.firstPiece < 0 ? t0 : opening.firstPiece;
  const last = opening.lastPiece < 0 ? t0 : opening.lastPiece;
  performance.measure(kReadMeasure, { start: first, end: last, detail: { busyMs: opening.reading } });
  performance.measure(kSpansMeasure, {
    start: first,
    end: last,
    detail: { events: stream.events.length, spans: spans.length, busyMs: opening.spanning },
  });
  performance.measure(kIndexMeasure, { start: first, end: t1, detail: { busyMs: opening.indexing + t1 - t0 } });
  return { value: { stream, scene }, transfer: [...new Set([...streamBuffers(stream), ...sceneBuffers(scene)])] };
}

/** Gives up stream `id` (an import that failed or was replaced). */
export function streamDropJob(args: { id: number }, held: HeldValues): JobAnswer<null> {
  held.release(args.id);
  return { value: null, transfer: [] };
}

export const STREAM_JOBS = {
  "stream-open": openStreamJob,
  "timeline-scene": timelineSceneJob,
  "stream-begin": streamBeginJob,
  "stream-piece": streamPieceJob,
  "stream-end": streamEndJob,
  "stream-drop": streamDropJob,
};
