// The jobs of a stream that the back end decodes piece by piece, in three workers at once: one puts
// the stream's events together, one builds the spans those events close, one groups the spans into
// the drawing index. Each piece's bytes and answer go to the events worker, which hands them on to
// the spans worker; the spans of each piece go on to the index worker. What each builds stays held
// in its worker under an id until its last job answers it (or the page gives it up).

import type { IndexedSpanColumns, TimelineIndex } from "../analysis/timeline_index.ts";
import { TimelineSceneBuilder } from "../analysis/timeline_index.ts";
import type { SpanLane, TimelineSpans } from "../analysis/timeline_spans.ts";
import { TimelineSpansBuilder } from "../analysis/timeline_spans.ts";
import { streamBuffers } from "../formats/prof_stream/columns.ts";
import { PieceEvents, StreamAssembler, readStreamPiece } from "../formats/prof_stream/pieces.ts";
import type { StreamPiece } from "../formats/prof_stream/pieces.ts";
import type { DecodedStream } from "../formats/records.ts";
import { buffersOf } from "./job.ts";
import type { HeldValues, JobAnswer } from "./job.ts";
import type { SpanNamingArgs } from "./stream_jobs.ts";
import { kIndexMeasure, kReadMeasure, kSpansMeasure } from "./stream_jobs.ts";

/** The page's worker that runs each part (the events' is the page's first, which runs the rest). */
export const STREAM_PIECE_WORKERS = { events: 0, spans: 1, index: 2 } as const;

/** A piece as sent to the back end, and its answer. */
export interface PieceArgs {
  readonly bytes: Uint8Array;
  readonly answer: Uint8Array;
}

/**
 * The spans of one piece, for the index: span `from` + i is span i of these columns, of which the
 * first `length` are used (the rest is room, as a part's columns go back and forth to be reused).
 */
export interface SpanPart extends IndexedSpanColumns {
  readonly from: number;
  readonly length: number;
}

/** Empty span columns with room for `room` spans. */
function spanPartRoom(room: number): SpanPart {
  return {
    from: 0,
    length: 0,
    lane: new Uint16Array(room),
    depth: new Uint32Array(room),
    sla: new Uint8Array(room),
    startTicks: new Float64Array(room),
    endTicks: new Float64Array(room),
  };
}

/** The buffers of a span part, to move it between the workers. */
export function spanPartBuffers(part: SpanPart): ArrayBuffer[] {
  return buffersOf([part.lane, part.depth, part.sla, part.startTicks, part.endTicks]);
}

/** The time a part of the work took: from its first piece to its last job, and the time spent. */
class Timing {
  private first = -1;
  busy = 0;

  /** Runs `work`, counting its time. */
  time<T>(work: () => T): T {
    const t0 = performance.now();
    if (this.first < 0) this.first = t0;
    try {
      return work();
    } finally {
      this.busy += performance.now() - t0;
    }
  }

  /** Takes the User Timing measure `name` from the first piece until now. */
  measure(name: string, detail: Record<string, number> = {}): void {
    const now = performance.now();
    performance.measure(name, {
      start: this.first < 0 ? now : this.first,
      end: now,
      detail: { ...detail, busyMs: this.busy },
    });
  }
}

class EventsHeld {
  readonly timing = new Timing();
  constructor(readonly events: StreamAssembler) {}
}

class SpansHeld {
  readonly timing = new Timing();
  readonly pieceEvents = new PieceEvents();
  constructor(readonly spans: TimelineSpansBuilder) {}
}

class IndexHeld {
  readonly timing = new Timing();
  readonly scene = new TimelineSceneBuilder();
}

function heldAs<T>(held: HeldValues, id: number, kind: new (...args: never[]) => T): T {
  const value = held.get(id);
  if (!(value instanceof kind)) throw `Nothing of a stream is held under ${id}`;
  return value;
}

function pieceOf(answer: Uint8Array): StreamPiece {
  const piece = readStreamPiece(answer);
  if (!piece.ok) throw piece.error;
  return piece.value;
}

/** Starts putting together the events of a stream of `size` bytes; answers its id. */
export function eventsBeginJob(args: { size: number }, held: HeldValues): JobAnswer<number> {
  // A stream of L bytes holds at most L / 8 events.
  return { value: held.hold(new EventsHeld(new StreamAssembler(Math.floor(args.size / 8)))), transfer: [] };
}

/** The next piece's events join the stream; the piece is handed back for the spans. */
export function eventsPieceJob(args: { id: number } & PieceArgs, held: HeldValues): JobAnswer<PieceArgs> {
  const opening = heldAs(held, args.id, EventsHeld);
  opening.timing.time(() => {
    const from = opening.events.append(args.bytes, pieceOf(args.answer));
    if (!from.ok) throw from.error;
  });
  return { value: { bytes: args.bytes, answer: args.answer }, transfer: buffersOf([args.bytes, args.answer]) };
}

/** The stream after its last piece; nothing stays held. */
export function eventsEndJob(args: { id: number }, held: HeldValues): JobAnswer<DecodedStream> {
  const opening = heldAs(held, args.id, EventsHeld);
  held.release(args.id);
  const stream = opening.timing.time(() => opening.events.finish());
  opening.timing.measure(kReadMeasure, { events: stream.events.length });
  return { value: stream, transfer: streamBuffers(stream) };
}

/** Starts building the spans of a stream of `size` bytes under a naming; answers its id. */
export function spansBeginJob(args: { size: number; naming: SpanNamingArgs }, held: HeldValues): JobAnswer<number> {
  // Each event makes at most one span.
  const spans = new TimelineSpansBuilder(Math.floor(args.size / 8), args.naming.symbols, args.naming.taskNames);
  return { value: held.hold(new SpansHeld(spans)), transfer: [] };
}

/**
 * The spans the next piece's events close, as copies for the index, written into `room` (a part the
 * index is done with) when it has room for them.
 */
export function spansPieceJob(
  args: { id: number; room: SpanPart | null } & PieceArgs,
  held: HeldValues,
): JobAnswer<SpanPart> {
  const opening = heldAs(held, args.id, SpansHeld);
  const part = opening.timing.time((): SpanPart => {
    const events = opening.pieceEvents.read(args.bytes, pieceOf(args.answer));
    if (!events.ok) throw events.error;
    const from = opening.spans.length;
    opening.spans.add(events.value, 0, events.value.length);
    const s = opening.spans.spans();
    const length = s.length - from;
    // A piece's events close at most as many spans as there are events, at most 1 in 8 bytes.
    const room =
      args.room !== null && args.room.lane.length >= length
        ? args.room
        : spanPartRoom(Math.max(length, args.bytes.length >>> 3));
    room.lane.set(s.lane.subarray(from));
    room.depth.set(s.depth.subarray(from));
    room.sla.set(s.sla.subarray(from));
    room.startTicks.set(s.startTicks.subarray(from));
    room.endTicks.set(s.endTicks.subarray(from));
    return { ...room, from, length };
  });
  return { value: part, transfer: spanPartBuffers(part) };
}

/** The spans after the last piece; nothing stays held. */
export function spansEndJob(args: { id: number }, held: HeldValues): JobAnswer<TimelineSpans> {
  const opening = heldAs(held, args.id, SpansHeld);
  held.release(args.id);
  const spans = opening.spans.spans();
  opening.timing.measure(kSpansMeasure, { spans: spans.length });
  const views = [spans.lane, spans.label, spans.depth, spans.startTicks, spans.endTicks, spans.sla];
  return { value: spans, transfer: buffersOf(views) };
}

/** Starts building a drawing index; answers its id. */
export function indexBeginJob(_args: Record<string, never>, held: HeldValues): JobAnswer<number> {
  return { value: held.hold(new IndexHeld()), transfer: [] };
}

/**
 * The spans of the next piece join the index; `progress` is the share of the stream read so far.
 * The part's columns go back, to be used again.
 */
export function indexPieceJob(
  args: { id: number; part: SpanPart; progress: number },
  held: HeldValues,
): JobAnswer<SpanPart> {
  const opening = heldAs(held, args.id, IndexHeld);
  const { part } = args;
  opening.timing.time(() => opening.scene.add(part, 0, part.length, args.progress, part.from));
  return { value: part, transfer: spanPartBuffers(part) };
}

/** The index after the last piece, of spans whose lanes are `lanes`; nothing stays held. */
export function indexEndJob(
  args: { id: number; lanes: readonly SpanLane[] },
  held: HeldValues,
): JobAnswer<TimelineIndex> {
  const opening = heldAs(held, args.id, IndexHeld);
  held.release(args.id);
  const index = opening.timing.time(() => opening.scene.finishIndex(args.lanes));
  opening.timing.measure(kIndexMeasure);
  return { value: index, transfer: indexBuffers(index) };
}

/** Gives up what is held under `id` (an open that failed or was replaced). */
export function releaseJob(args: { id: number }, held: HeldValues): JobAnswer<null> {
  held.release(args.id);
  return { value: null, transfer: [] };
}

/** The buffers under an index's typed arrays, each once. */
export function indexBuffers(index: TimelineIndex): ArrayBuffer[] {
  const views: ArrayBufferView[] = [];
  for (const lane of index.tracks)
    for (const t of lane) views.push(t.starts, t.ends, t.spans, t.widest, t.widestOf1024);
  for (const lane of index.covers)
    for (const c of lane) if (c) views.push(c.starts, c.ends, c.spans, c.members, c.single);
  return buffersOf(views);
}

export const STREAM_PIECE_JOBS = {
  "events-begin": eventsBeginJob,
  "events-piece": eventsPieceJob,
  "events-end": eventsEndJob,
  "spans-begin": spansBeginJob,
  "spans-piece": spansPieceJob,
  "spans-end": spansEndJob,
  "index-begin": indexBeginJob,
  "index-piece": indexPieceJob,
  "index-end": indexEndJob,
  release: releaseJob,
};
