// A stream decoded by the back end piece by piece (its command parse_stream_piece): the page sends
// the stream's bytes in consecutive pieces, and the answer to each says where the piece's events
// are and what it counted, not the events themselves, which the page already holds. The page puts
// the stream together from its own copy of the bytes as the answers arrive.
//
// A piece's answer is a columnar answer (layout in model/base/columns.ts) of schema "STPC": u32
// "runStart" and "runLength" (per run of consecutive 8-byte events: the byte offset of its first
// event in the piece and the number of events), the u32 scalar "consumed" (the bytes of the piece
// whose decoding is settled: the next piece starts there), the u32 column "sequence" (the sequence
// number of the last frame accepted so far; no element before the first) and one u64 element per
// count, named as the stream's counters.

import { ColumnCursor, readColumns } from "../../base/columns.ts";
import type { Result } from "../../base/result.ts";
import { fail, ok } from "../../base/result.ts";
import type { DecodedStream, StreamDecodeStats, StreamEventColumns } from "../records.ts";
import { RunningTimestamps, allocateEventColumns, eventColumnsPrefix } from "./columns.ts";
import { kSyncPayload } from "./decoder.ts";
import { STREAM_EVENT } from "./event_types.ts";

export const kStreamPieceSchema = "STPC";

const kLittleEndianHost = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** The longest frame: its header and 65,535 events. A piece at least this long settles some bytes. */
export const kMaxFrameBytes = 12 + 8 * 65535;

/** The counters, in the order of StreamDecodeStats. */
const kCountNames: readonly (keyof StreamDecodeStats)[] = [
  "framesReceived",
  "framesValid",
  "framesCrcError",
  "droppedFrames",
  "corruptBytesSkipped",
];

/** One piece as decoded by the back end. */
export interface StreamPiece {
  /** Per run of consecutive events: the byte offset of its first event in the piece. */
  readonly runStart: Uint32Array;
  /** Per run: its number of 8-byte events. */
  readonly runLength: Uint32Array;
  /** Bytes of the piece whose decoding is settled; the next piece starts at this offset. */
  readonly consumed: number;
  /** The sequence number of the last frame accepted up to the end of this piece, or null. */
  readonly sequence: number | null;
  /** The piece's own counts, unbounded (the stream's counters are their sums, each at most 2^32 - 1). */
  readonly counts: StreamDecodeStats;
}

/** Reads a piece's columnar answer; `bytes` must start its buffer (the runs are viewed in place). */
export function readStreamPiece(bytes: Uint8Array): Result<StreamPiece> {
  const read = readColumns(bytes, kStreamPieceSchema);
  if (!read.ok) return read;
  const c = new ColumnCursor(read.value);
  const runStart = c.u32("runStart");
  const runLength = c.u32("runLength");
  const consumed = c.u32Scalar("consumed");
  const sequence = c.u32("sequence");
  const counts = kCountNames.map((name) => c.u64AsNumbers(name));
  c.sameLength(runStart.length, "runLength");
  if (c.error !== null) return fail(c.error);
  if (sequence.length > 1 || (sequence[0] ?? 0) > 0xffff) return fail("stream piece: sequence is not one u16 or none");
  if (counts.some((values) => values.length !== 1)) return fail("stream piece: a count is not a single value");
  const [framesReceived, framesValid, framesCrcError, droppedFrames, corruptBytesSkipped] = counts.map(
    (values) => values[0] as number,
  ) as [number, number, number, number, number];
  return ok({
    runStart,
    runLength,
    consumed,
    sequence: sequence.length === 1 ? (sequence[0] as number) : null,
    counts: { framesReceived, framesValid, framesCrcError, droppedFrames, corruptBytesSkipped },
  });
}

/** The number of events in a piece's runs, or why its runs do not fit the bytes sent. */
function eventsInRuns(bytes: Uint8Array, piece: StreamPiece): Result<number> {
  const { runStart, runLength, consumed } = piece;
  if (consumed > bytes.length) return fail("stream piece: settled more bytes than were sent");
  let total = 0;
  let end = 0;
  for (let r = 0; r < runStart.length; r++) {
    const start = runStart[r] as number;
    const stop = start + 8 * (runLength[r] as number);
    if (start < end || stop > consumed) return fail("stream piece: runs outside the bytes settled");
    total += stop - start;
    end = stop;
  }
  return ok(total / 8);
}

/**
 * Writes the events of `piece`, read from `bytes` (the piece's bytes as sent) at its runs, into
 * `out` from index `at` on, with their running timestamps; answers why not when an event's type is
 * not decodable (then `timestamps` has not moved). `out` has room for the runs' events.
 */
function readRuns(
  bytes: Uint8Array,
  piece: StreamPiece,
  out: StreamEventColumns,
  at: number,
  timestamps: RunningTimestamps,
): Result<null> {
  const { runStart, runLength } = piece;
  const { eventType, ctxId, deltaTicks, payload } = out;
  // Events are read as two little-endian words where the bytes allow it (a piece's frames start
  // 4-byte aligned in it as a rule), else byte by byte.
  const words =
    kLittleEndianHost && bytes.byteOffset % 4 === 0
      ? new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length >>> 2)
      : null;
  let i = at;
  for (let r = 0; r < runStart.length; r++) {
    const start = runStart[r] as number;
    const stop = start + 8 * (runLength[r] as number);
    if (words !== null && start % 4 === 0) {
      for (let w = start >>> 2; w < stop >>> 2; w += 2, i++) {
        const head = words[w] as number;
        const type = head & 0xff;
        if (type < 1 || type > 14) return fail(`stream piece: event type ${type} is not decodable`);
        eventType[i] = type;
        ctxId[i] = (head >>> 8) & 0xff;
        deltaTicks[i] = head >>> 16;
        payload[i] = words[w + 1] as number;
      }
      continue;
    }
    for (let b = start; b < stop; b += 8, i++) {
      const type = bytes[b] as number;
      if (type < 1 || type > 14) return fail(`stream piece: event type ${type} is not decodable`);
      eventType[i] = type;
      ctxId[i] = bytes[b + 1] as number;
      deltaTicks[i] = (bytes[b + 2] as number) | ((bytes[b + 3] as number) << 8);
      payload[i] =
        ((bytes[b + 4] as number) |
          ((bytes[b + 5] as number) << 8) |
          ((bytes[b + 6] as number) << 16) |
          ((bytes[b + 7] as number) << 24)) >>>
        0;
    }
  }
  timestamps.add(out.eventType, out.deltaTicks, out.payload, out.timestampTicks, at, i);
  return ok(null);
}

/**
 * Puts a stream together from its pieces in order: each piece's events, read from the bytes sent
 * at the piece's runs, follow the events before them, with their running timestamps; its counts add
 * to the stream's. Sized once for `capacity` events (a stream of L bytes holds at most L / 8); the
 * columns are allocated at full size but only the room events use is written.
 */
export class StreamAssembler {
  private readonly columns: StreamEventColumns;
  private count = 0;
  private readonly timestamps = new RunningTimestamps();
  private readonly sums = [0, 0, 0, 0, 0];

  constructor(capacity: number) {
    this.columns = allocateEventColumns(capacity);
  }

  /**
   * Appends the events of `piece` found in `bytes` (the piece's bytes as sent) and adds its counts;
   * answers the index of its first event, or why the answer does not fit the bytes (runs outside
   * the settled bytes, out of order or overlapping, an event type that is not decodable, more
   * events than the capacity), in which case the stream is left as it was.
   */
  append(bytes: Uint8Array, piece: StreamPiece): Result<number> {
    const events = eventsInRuns(bytes, piece);
    if (!events.ok) return events;
    const from = this.count;
    if (from + events.value > this.columns.eventType.length)
      return fail("stream piece: more events than the stream can hold");
    const read = readRuns(bytes, piece, this.columns, from, this.timestamps);
    if (!read.ok) return read;
    this.count = from + events.value;
    kCountNames.forEach((name, k) => {
      this.sums[k] = (this.sums[k] as number) + piece.counts[name];
    });
    return ok(from);
  }

  /** The events so far, viewing the assembler's columns. */
  events(): StreamEventColumns {
    return eventColumnsPrefix(this.columns, this.count);
  }

  /**
   * The stream: its events (copied to their length when most of the room went unused, so that the
   * stream's buffers are not much larger than its events) and its counters, each at most 2^32 - 1.
   */
  finish(): DecodedStream {
    const n = this.count;
    const prefix = eventColumnsPrefix(this.columns, n);
    const events: StreamEventColumns =
      n >= this.columns.eventType.length - (this.columns.eventType.length >> 3)
        ? prefix
        : {
            length: n,
            eventType: prefix.eventType.slice(),
            ctxId: prefix.ctxId.slice(),
            deltaTicks: prefix.deltaTicks.slice(),
            payload: prefix.payload.slice(),
            timestampTicks: prefix.timestampTicks.slice(),
          };
    const [framesReceived, framesValid, framesCrcError, droppedFrames, corruptBytesSkipped] = this.sums.map((sum) =>
      Math.min(sum, 0xffffffff),
    ) as [number, number, number, number, number];
    return { events, stats: { framesReceived, framesValid, framesCrcError, droppedFrames, corruptBytesSkipped } };
  }
}

/**
 * Reads the events of a stream's pieces one piece at a time, for work that needs each piece's
 * events once (spans) and not the stream: the events of a piece, with the running timestamps of the
 * stream, in columns reused from piece to piece.
 */
export class PieceEvents {
  private columns = allocateEventColumns(0);
  private readonly timestamps = new RunningTimestamps();

  /** The events of the next piece, valid until the next call; or why its answer does not fit. */
  read(bytes: Uint8Array, piece: StreamPiece): Result<StreamEventColumns> {
    const events = eventsInRuns(bytes, piece);
    if (!events.ok) return events;
    if (events.value > this.columns.eventType.length) this.columns = allocateEventColumns(bytes.length >>> 3);
    const read = readRuns(bytes, piece, this.columns, 0, this.timestamps);
    if (!read.ok) return read;
    return ok(eventColumnsPrefix(this.columns, events.value));
  }
}

/**
 * Where the back end settles a piece that is not the last, and the sequence number it then ends
 * with, when it accepts every frame of the piece: its scan without the CRC checks. A frame it
 * rejects for its CRC makes it settle elsewhere; the guess only lets the next piece be sent before
 * this one's answer arrives.
 */
export function guessSettled(
  bytes: Uint8Array,
  sequence: number | null,
): { consumed: number; sequence: number | null } {
  const length = bytes.length;
  let p = 0;
  let last = sequence;
  while (length - p >= 12) {
    if (bytes[p] === 0x53 && bytes[p + 1] === 0x54 && bytes[p + 2] === 0x46 && bytes[p + 3] === 0x52) {
      const end = p + 12 + 8 * ((bytes[p + 6] as number) | ((bytes[p + 7] as number) << 8));
      if (end > length) break;
      last = (bytes[p + 4] as number) | ((bytes[p + 5] as number) << 8);
      p = end;
      continue;
    }
    const type = bytes[p] as number;
    const payload =
      ((bytes[p + 4] as number) |
        ((bytes[p + 5] as number) << 8) |
        ((bytes[p + 6] as number) << 16) |
        ((bytes[p + 7] as number) << 24)) >>>
      0;
    p += type === 0 || (type <= 14 && (type !== STREAM_EVENT.SYNC || payload === kSyncPayload)) ? 8 : 1;
  }
  return { consumed: p, sequence: last };
}
