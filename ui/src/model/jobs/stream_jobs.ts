// The stream's jobs: a decoded stream made ready for the timeline off the main thread. Opening
// reads the file and has the back end decode it into its columnar answer (or reads a columnar
// answer the page already has, or decodes the file with the page's own decoder outside the desktop
// shell) and derives the timeline from it; a new naming derives the timeline again from events
// already decoded. Everything answered moves to the page without a copy.

import type { TimelineScene } from "../analysis/timeline_index.ts";
import { buildTimelineScene } from "../analysis/timeline_index.ts";
import type { SpanSymbols, TaskNames } from "../analysis/timeline_spans.ts";
import { buildTimelineSpans } from "../analysis/timeline_spans.ts";
import { readStreamColumns, streamBuffers } from "../formats/prof_stream/columns.ts";
import { decodeStreamFallback } from "../formats/prof_stream/decoder.ts";
import type { DecodedStream, StreamEventColumns } from "../formats/records.ts";
import type { JobAnswer, JobHost } from "./job.ts";

/** How spans are named: the symbols and task names of the timeline. */
export interface SpanNamingArgs {
  readonly symbols: SpanSymbols | null;
  readonly taskNames: TaskNames | null;
}

/**
 * What to open: the file for the back end to decode (read here, off the main thread), the back
 * end's columnar answer, or the file's bytes for the page's decoder.
 */
export type StreamSource =
  | { readonly kind: "backend"; readonly file: Blob; readonly verifyCrc: boolean }
  | { readonly kind: "columns"; readonly bytes: Uint8Array }
  | { readonly kind: "file"; readonly bytes: Uint8Array; readonly verifyCrc: boolean };

export interface OpenedStream {
  readonly stream: DecodedStream;
  readonly scene: TimelineScene;
}

/**
 * Names of the User Timing measures (read by the benchmarks and profilers; taken in the worker and
 * again in the page's timeline): span building, and the lanes and drawing index built from the spans.
 */
export const kSpansMeasure = "timeline: spans";
export const kIndexMeasure = "timeline: index";
/** The file read in the worker, and the back end's decoding from request to answer read. */
export const kReadMeasure = "stream: read";
export const kDecodeMeasure = "stream: decode";

/** The buffers under a scene's typed arrays, each once. */
export function sceneBuffers(scene: TimelineScene): ArrayBuffer[] {
  const views: ArrayBufferView[] = [];
  const s = scene.spans;
  views.push(s.lane, s.label, s.depth, s.startTicks, s.endTicks, s.sla, scene.laneOf);
  for (const lane of scene.tracks) for (const t of lane) views.push(t.starts, t.ends, t.spans, t.widest);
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

/** The back end's columnar answer for `file`, read and decoded without the page's main thread. */
async function backendColumns(file: Blob, verifyCrc: boolean, host: JobHost): Promise<Uint8Array> {
  const started = performance.now();
  const bytes = new Uint8Array(await file.arrayBuffer());
  const read = performance.now();
  const columns = await host.streamColumns(bytes, verifyCrc);
  performance.measure(kReadMeasure, { start: started, end: read, detail: { bytes: bytes.byteLength } });
  performance.measure(kDecodeMeasure, { start: read, end: performance.now() });
  return columns;
}

function decodedStream(source: Exclude<StreamSource, { kind: "backend" }>): DecodedStream {
  if (source.kind === "file") return decodeStreamFallback(source.bytes, source.verifyCrc);
  const read = readStreamColumns(source.bytes);
  if (!read.ok) throw read.error;
  return read.value;
}

export async function openStreamJob(
  args: { source: StreamSource; naming: SpanNamingArgs },
  host: JobHost,
): Promise<JobAnswer<OpenedStream>> {
  const { source } = args;
  const stream = decodedStream(
    source.kind === "backend"
      ? { kind: "columns", bytes: await backendColumns(source.file, source.verifyCrc, host) }
      : source,
  );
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
