// Decoded events as columns: the page's one form of a decoded stream. The back end's columnar answer
// of a decoded stream (schema "STRM", layout in model/base/columns.ts) is read into it in place; the
// page's own decoder writes it directly; records convert to and from it where a small list is
// clearer (the demo, tests).

import { ColumnCursor, readColumns } from "../../base/columns.ts";
import type { Result } from "../../base/result.ts";
import { fail, ok } from "../../base/result.ts";
import type { DecodedStream, StreamDecodeStats, StreamEvent, StreamEventColumns } from "../records.ts";
import { STREAM_EVENT, eventTypeName } from "./event_types.ts";

export const kStreamSchema = "STRM";

const kEpoch = STREAM_EVENT.EPOCH;

/** The counters' column names, which are also their JSON keys. */
const kStatNames: readonly (keyof StreamDecodeStats)[] = [
  "framesReceived",
  "framesValid",
  "framesCrcError",
  "droppedFrames",
  "corruptBytesSkipped",
];

/** Empty columns with room for `capacity` events; `length` 0. */
export function allocateEventColumns(capacity: number): StreamEventColumns {
  return {
    length: 0,
    eventType: new Uint8Array(capacity),
    ctxId: new Uint8Array(capacity),
    deltaTicks: new Uint16Array(capacity),
    payload: new Uint32Array(capacity),
    timestampTicks: new Float64Array(capacity),
  };
}

/** The first `length` events of `columns`, sharing their storage. */
export function eventColumnsPrefix(columns: StreamEventColumns, length: number): StreamEventColumns {
  return {
    length,
    eventType: columns.eventType.subarray(0, length),
    ctxId: columns.ctxId.subarray(0, length),
    deltaTicks: columns.deltaTicks.subarray(0, length),
    payload: columns.payload.subarray(0, length),
    timestampTicks: columns.timestampTicks.subarray(0, length),
  };
}

/** Columns of a list of events. */
export function eventColumnsOf(events: readonly Omit<StreamEvent, "eventName">[]): StreamEventColumns {
  const out = allocateEventColumns(events.length);
  events.forEach((e, i) => {
    out.eventType[i] = e.eventType;
    out.ctxId[i] = e.ctxId;
    out.deltaTicks[i] = e.deltaTicks;
    out.payload[i] = e.payload;
    out.timestampTicks[i] = e.timestampTicks;
  });
  return { ...out, length: events.length };
}

/** Event `i` as a record, named as the JSON answer names it. */
export function streamEventAt(events: StreamEventColumns, i: number): StreamEvent {
  const eventType = events.eventType[i] as number;
  return {
    eventType,
    eventName: eventTypeName(eventType),
    ctxId: events.ctxId[i] as number,
    deltaTicks: events.deltaTicks[i] as number,
    payload: events.payload[i] as number,
    timestampTicks: events.timestampTicks[i] as number,
  };
}

/** Every event as a record, in stream order. */
export function streamEventList(events: StreamEventColumns): StreamEvent[] {
  return Array.from({ length: events.length }, (_, i) => streamEventAt(events, i));
}

/** The typed arrays' buffers of `stream`, each once (what a worker hands over). */
export function streamBuffers(stream: DecodedStream): ArrayBuffer[] {
  const e = stream.events;
  return [
    ...new Set([e.eventType, e.ctxId, e.deltaTicks, e.payload, e.timestampTicks].map((a) => a.buffer as ArrayBuffer)),
  ];
}

/**
 * Running timestamps as the decoders count them: from 0, EPOCH adds its payload, every other event
 * its delta. Added up exactly in two parts (multiples of 2^32 and the rest), each timestamp rounded
 * once to the nearest double, as JSON.parse reads the back end's 64-bit count. The count carries
 * from one call of `add` to the next, so a stream's events can be counted as they arrive.
 */
export class RunningTimestamps {
  private high = 0;
  private low = 0;

  /** Counts the events from..to-1 of the columns into `out` at the same indices. */
  add(
    types: Uint8Array,
    deltas: Uint16Array,
    payloads: Uint32Array,
    out: Float64Array,
    from: number,
    to: number,
  ): void {
    let high = this.high;
    let low = this.low;
    for (let i = from; i < to; i++) {
      low += types[i] === kEpoch ? (payloads[i] as number) : (deltas[i] as number);
      if (low >= 4294967296) {
        low -= 4294967296;
        high++;
      }
      out[i] = high * 4294967296 + low;
    }
    this.high = high;
    this.low = low;
  }
}

/**
 * The running timestamps of `events` from their types, deltas and payloads (RunningTimestamps). The
 * page's own decoder counts its timestamps here too, so the back end's answer and the page's
 * decoding give the same numbers past 2^53.
 */
export function runningTimestamps(
  types: Uint8Array,
  deltas: Uint16Array,
  payloads: Uint32Array,
  out: Float64Array = new Float64Array(types.length),
): Float64Array {
  new RunningTimestamps().add(types, deltas, payloads, out, 0, types.length);
  return out;
}

/**
 * The back end's columnar answer of a decoded stream: u8 "eventType" and "ctxId", u16 "deltaTicks"
 * and u32 "payload" (one element per event), and one u32 per counter named as in the JSON answer.
 * The event columns are viewed in place, so `bytes` must start its buffer; the running timestamps,
 * which the answer leaves out, are added up here.
 */
export function readStreamColumns(bytes: Uint8Array): Result<DecodedStream> {
  const read = readColumns(bytes, kStreamSchema);
  if (!read.ok) return read;
  const c = new ColumnCursor(read.value);
  const eventType = c.u8("eventType");
  const ctxId = c.u8("ctxId");
  const deltaTicks = c.u16("deltaTicks");
  const payload = c.u32("payload");
  const counters = kStatNames.map((name) => c.u32Scalar(name));
  c.sameLength(eventType.length, "ctxId", "deltaTicks", "payload");
  if (c.error !== null) return fail(c.error);
  for (const type of eventType) {
    if (type < 1 || type > 14) return fail(`columnar answer: event type ${type} is not decodable`);
  }
  const timestampTicks = runningTimestamps(eventType, deltaTicks, payload);
  const [framesReceived, framesValid, framesCrcError, droppedFrames, corruptBytesSkipped] = counters as [
    number,
    number,
    number,
    number,
    number,
  ];
  const stats: StreamDecodeStats = { framesReceived, framesValid, framesCrcError, droppedFrames, corruptBytesSkipped };
  return ok({ events: { length: eventType.length, eventType, ctxId, deltaTicks, payload, timestampTicks }, stats });
}
