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
    const from = this.count;
    const to = from + total / 8;
    const c = this.columns;
    if (to > c.eventType.length) return fail("stream piece: more events than the stream can hold");
    // Events are read as two little-endian words where the bytes allow it (a piece's frames start
    // 4-byte aligned in it as a rule), else byte by byte.
    const words =
      kLittleEndianHost && bytes.byteOffset % 4 === 0
        ? new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length >>> 2)
        : null;
    let i = from;
    for (let r = 0; r < runStart.length; r++) {
      const start = runStart[r] as number;
      const stop = start + 8 * (runLength[r] as number);
      if (words !== null && start % 4 === 0) {
        for (let w = start >>> 2; w < stop >>> 2; w += 2, i++) {
          const head = words[w] as number;
          const type = head & 0xff;
          if (type < 1 || type > 14) return fail(`stream piece: event type ${type} is not decodable`);
          c.eventType[i] = type;
          c.ctxId[i] = (head >>> 8) & 0xff;
          c.deltaTicks[i] = head >>> 16;
          c.payload[i] = words[w + 1] as number;
        }
        continue;
      }
      for (let at = start; at < stop; at += 8, i++) {
        const type = bytes[at] as number;
        if (type < 1 || type > 14) return fail(`stream piece: event type ${type} is not decodable`);
        c.eventType[i] = type;
        c.ctxId[i] = bytes[at + 1] as number;
        c.deltaTicks[i] = (bytes[at + 2] as number) | ((bytes[at + 3] as number) << 8);
        c.payload[i] =
          ((bytes[at + 4] as number) |
            ((bytes[at + 5] as number) << 8) |
            ((bytes[at + 6] as number) << 16) |
            ((bytes[at + 7] as number) << 24)) >>>
          0;
      }
    }
    this.timestamps.add(c.eventType, c.deltaTicks, c.payload, c.timestampTicks, from, to);
    this.count = to;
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
