// How far a decoded event stream can be trusted, as the one warning text the page shows above the
// views and repeats before an export that includes the timeline.

import type { DecodedStream } from "../records.ts";

/** The timeline integrity warning, or null when the stream was CRC-checked and lost nothing. */
export function describeStreamIntegrity(stream: DecodedStream | null, crcUnchecked: boolean): string | null {
  if (!stream) return null;
  const { framesCrcError, droppedFrames, corruptBytesSkipped } = stream.stats;
  if (!crcUnchecked && framesCrcError === 0 && droppedFrames === 0 && corruptBytesSkipped === 0) return null;
  return (
    `Timeline integrity: ${crcUnchecked ? "CRC checking was disabled when imported. " : ""}` +
    `${framesCrcError} CRC-error frames, ${droppedFrames} dropped frames, ${corruptBytesSkipped} corrupt bytes skipped. ` +
    "The decoded timeline may be incomplete."
  );
}
