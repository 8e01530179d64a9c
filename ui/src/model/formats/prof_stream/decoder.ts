// The page's own PROF-STREAM decoder. A stream is a sequence of
//   STFR frames: "STFR" | seq u16 | count u16 | crc32 u32 of the events | count x 8-byte event
//   loose 8-byte events: type u8 | ctx u8 | delta u16 | payload u32 (type 0: padding)
// all little-endian. Nothing fails: whatever cannot be decoded is skipped byte by byte and counted,
// so the scan resynchronises on the next frame or loose event.

import { crc32 } from "../crc32.ts";
import type { DecodedStream, StreamEventColumns } from "../records.ts";
import { allocateEventColumns, eventColumnsPrefix, runningTimestamps } from "./columns.ts";
import { STREAM_EVENT, eventTypeName } from "./event_types.ts";

export { eventTypeName };

const kSync = STREAM_EVENT.SYNC;
/** Payload a loose SYNC event must carry: the bytes "MRTS" in stream order. */
export const kSyncPayload = 0x5354524d;
const kFrameHeader = 12;

/** Appends the event at `at`, whose type is known to be 1..14, as event `index` of `out`. */
function putEvent(bytes: Uint8Array, at: number, type: number, out: StreamEventColumns, index: number): void {
  out.eventType[index] = type;
  out.ctxId[index] = bytes[at + 1] as number;
  out.deltaTicks[index] = (bytes[at + 2] as number) | ((bytes[at + 3] as number) << 8);
  out.payload[index] =
    ((bytes[at + 4] as number) |
      ((bytes[at + 5] as number) << 8) |
      ((bytes[at + 6] as number) << 16) |
      ((bytes[at + 7] as number) << 24)) >>>
    0;
}

/** A count as an unsigned 32-bit counter that stops at 2^32 - 1 instead of wrapping. */
function saturatedU32(count: number): number {
  return Math.min(count, 0xffffffff);
}

/** Decodes a PROF-STREAM buffer; `verifyCrc` rejects frames whose CRC-32 does not match. */
export function decodeStreamFallback(bytes: Uint8Array, verifyCrc = true): DecodedStream {
  const L = bytes.length;
  // Every event takes at least 8 bytes, so L / 8 slots always suffice.
  const events = allocateEventColumns(L >>> 3);
  let count = 0;
  let framesReceived = 0;
  let framesValid = 0;
  let framesCrcError = 0;
  let droppedFrames = 0;
  let corrupt = 0;
  let previousSeq = -1;
  let p = 0;

  while (p < L) {
    if (
      p + kFrameHeader <= L &&
      bytes[p] === 0x53 &&
      bytes[p + 1] === 0x54 &&
      bytes[p + 2] === 0x46 &&
      bytes[p + 3] === 0x52
    ) {
      framesReceived++;
      const seq = (bytes[p + 4] as number) | ((bytes[p + 5] as number) << 8);
      const n = (bytes[p + 6] as number) | ((bytes[p + 7] as number) << 8);
      const e = p + kFrameHeader + 8 * n;
      if (e > L) {
        corrupt += L - p;
        break;
      }
      if (verifyCrc) {
        const stored =
          ((bytes[p + 8] as number) |
            ((bytes[p + 9] as number) << 8) |
            ((bytes[p + 10] as number) << 16) |
            ((bytes[p + 11] as number) << 24)) >>>
          0;
        if (crc32(bytes, p + kFrameHeader, e) !== stored) {
          framesCrcError++;
          corrupt += 4;
          p += 4;
          continue;
        }
      }
      // A repeated sequence number (a frame sent twice) loses nothing; any other gap counts the
      // frames missing between the two, modulo 2^16.
      if (previousSeq >= 0 && seq !== previousSeq && seq !== ((previousSeq + 1) & 0xffff)) {
        droppedFrames += (seq - previousSeq - 1) & 0xffff;
      }
      framesValid++;
      previousSeq = seq;
      for (let at = p + kFrameHeader; at < e; at += 8) {
        const type = bytes[at] as number;
        if (type >= 1 && type <= 14) {
          putEvent(bytes, at, type, events, count);
          count++;
        }
      }
      p = e;
      continue;
    }
    if (p + 8 > L) {
      corrupt += L - p;
      break;
    }
    const type = bytes[p] as number;
    if (type === 0) {
      p += 8;
    } else if (type <= 14) {
      if (
        type === kSync &&
        ((bytes[p + 4] as number) |
          ((bytes[p + 5] as number) << 8) |
          ((bytes[p + 6] as number) << 16) |
          ((bytes[p + 7] as number) << 24)) >>>
          0 !==
          kSyncPayload
      ) {
        corrupt++;
        p++;
      } else {
        putEvent(bytes, p, type, events, count);
        count++;
        p += 8;
      }
    } else {
      corrupt++;
      p++;
    }
  }
  // The running timestamps are added up as for the back end's columnar answer: each one the exact
  // count rounded once to a double.
  const decoded = eventColumnsPrefix(events, count);
  runningTimestamps(decoded.eventType, decoded.deltaTicks, decoded.payload, decoded.timestampTicks);
  // The counts stay exact in doubles (each step adds at most 65,535 or the buffer's length); the
  // counters stop at 2^32 - 1, as the back end's do.
  return {
    events: decoded,
    stats: {
      framesReceived: saturatedU32(framesReceived),
      framesValid: saturatedU32(framesValid),
      framesCrcError: saturatedU32(framesCrcError),
      droppedFrames: saturatedU32(droppedFrames),
      corruptBytesSkipped: saturatedU32(corrupt),
    },
  };
}
