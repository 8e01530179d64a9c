// The stream's jobs: a decoded stream made ready for the timeline off the main thread. Opening
// reads the back end's columnar answer (or decodes the file with the page's own decoder, outside the
// desktop shell) and derives the timeline from it; a new naming derives the timeline again from
// events already decoded. Everything answered moves to the page without a copy. (A stream the back
// end decodes piece by piece is put together by the jobs of stream_piece_jobs.ts.)

import type { TimelineScene } from "../analysis/timeline_index.ts";
import { buildTimelineScene } from "../analysis/timeline_index.ts";
import type { SpanSymbols, TaskNames } from "../analysis/timeline_spans.ts";
import { buildTimelineSpans } from "../analysis/timeline_spans.ts";
import { readStreamColumns, streamBuffers } from "../formats/prof_stream/columns.ts";
import { decodeStreamFallback } from "../formats/prof_stream/decoder.ts";
import type { DecodedStream, StreamEventColumns } from "../formats/records.ts";
import type { JobAnswer } from "./job.ts";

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
 * and drawing index built from the spans. A stream opened piece by piece takes each from the first
 * piece to the end of its part, with the time actually spent as `busyMs` of the detail.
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

export const STREAM_JOBS = {
  "stream-open": openStreamJob,
  "timeline-scene": timelineSceneJob,
};
