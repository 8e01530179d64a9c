// The page's cut of one PROF-BIN packet out of a captured reply. The packet length follows the
// link's rule (header by version, records, the v5 extended block, the 4-byte trailer), but the scan
// is the page's own: unlike the back end's locator, which stops at the first candidate whose header
// fits, it passes over candidates whose header or body is incomplete or too large and answers the
// first complete packet. Anything before the magic (text, a CRSH header) and after the packet is
// dropped.

import { HEADER, headerSizeOf, recordSizeOf, kTrailerSize, EXTENDED } from "../formats/prof_bin/layout.ts";

export interface LocatedPacket {
  /** Index of the packet's "PROF" magic in the reply. */
  offset: number;
  /** Total bytes of the packet. */
  length: number;
}

/** The largest reply (and packet) the links accept. */
export const kMaxReplyBytes = 4 * 1024 * 1024;

const kP = 0x50;

export function incompleteResponseText(received: number): string {
  return `Incomplete PROF-BIN response (${received} bytes received).`;
}

/** The first complete PROF-BIN packet in the reply, or null. */
export function locateProfFrame(bytes: Uint8Array): LocatedPacket | null {
  const n = bytes.length;
  const view = new DataView(bytes.buffer, bytes.byteOffset, n);
  for (let i = bytes.indexOf(kP); i !== -1 && i + 8 <= n; i = bytes.indexOf(kP, i + 1)) {
    if (bytes[i + 1] !== 0x52 || bytes[i + 2] !== 0x4f || bytes[i + 3] !== 0x46) continue;
    const version = view.getUint16(i + HEADER.version, true);
    if (version < 2 || version > 5) continue;
    const header = headerSizeOf(version);
    if (i + header > n) continue;
    const count = view.getUint16(i + HEADER.recordCount, true);
    const extended = version >= 5 && ((bytes[i + HEADER.headerFlags] as number) & 1) !== 0 ? EXTENDED.size : 0;
    const length = header + count * recordSizeOf(version) + extended + kTrailerSize;
    if (length > kMaxReplyBytes) continue;
    if (i + length <= n) return { offset: i, length };
  }
  return null;
}

/** A copy of the first complete packet's bytes, or null. */
export function cutProfPacket(bytes: Uint8Array): Uint8Array | null {
  const located = locateProfFrame(bytes);
  return located ? bytes.slice(located.offset, located.offset + located.length) : null;
}
