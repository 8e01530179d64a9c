// Byte builders for the page's tests and measurements: PROF-BIN dumps and PROF-STREAM events and
// frames assembled field by field, so a test can say exactly which byte it breaks, and whole decoded
// snapshots written back to file bytes.

import { crc32 } from "../formats/crc32.ts";
import { EXTENDED, HEADER, headerSizeOf, kTrailerSize } from "../formats/prof_bin/layout.ts";
import { writeProfBinV5 } from "../formats/prof_bin/writer.ts";
import type { ParsedDump } from "../formats/records.ts";

export class Bytes {
  private readonly out: number[] = [];

  get length(): number {
    return this.out.length;
  }

  u8(...values: number[]): this {
    for (const v of values) this.out.push(v & 0xff);
    return this;
  }

  u16(value: number): this {
    return this.u8(value, value >>> 8);
  }

  u32(value: number): this {
    return this.u8(value, value >>> 8, value >>> 16, value >>> 24);
  }

  u64(value: number): this {
    return this.u32(value % 4294967296).u32(Math.floor(value / 4294967296));
  }

  text(value: string, width?: number): this {
    const codes = Array.from(value, (c) => c.charCodeAt(0));
    if (width !== undefined) while (codes.length < width) codes.push(0);
    return this.u8(...codes);
  }

  bytes(values: ArrayLike<number>): this {
    for (let i = 0; i < values.length; i++) this.out.push((values[i] as number) & 0xff);
    return this;
  }

  /** Appends the CRC-32 of everything so far. */
  crc(): this {
    return this.u32(crc32(this.build()));
  }

  build(): Uint8Array {
    return Uint8Array.from(this.out);
  }
}

/**
 * One record as the dump stores it (names and derived values are not stored). Defaults: called from
 * the root, 10 calls of 200 cycles in all, min 5, max 40, empty buckets.
 */
export interface DumpRecordSpec {
  fn: number;
  caller?: number;
  calls?: number;
  total?: number;
  min?: number;
  max?: number;
  buckets?: number[];
}

export interface DumpSpec {
  version?: number;
  /** Declared record count; defaults to the number of records. */
  declared?: number;
  frequency?: number;
  flags?: number;
  timeMode?: number;
  sessionId?: number;
  /** Extended block fields (version 5, written when flags bit 0 is set). */
  ext?: {
    uuid?: number[];
    elfChecksum?: number;
    buildTimestamp?: number;
    gitCommit?: number[];
    compilerFlags?: number[];
  };
  records?: DumpRecordSpec[];
}

/** A complete dump with a correct trailer. */
export function buildDump(spec: DumpSpec): Uint8Array {
  return dumpWithoutTrailer(spec).crc().build();
}

export function dumpWithoutTrailer(spec: DumpSpec): Bytes {
  const version = spec.version ?? 5;
  const records = spec.records ?? [];
  const b = new Bytes()
    .text("PROF")
    .u16(version)
    .u16(spec.declared ?? records.length)
    .u32(spec.frequency ?? 168_000_000);
  b.u16(1).u16(2); // dropped functions, stack overflows
  if (version >= 3)
    b.u16(3)
      .u16(4)
      .u16(5)
      .u8(spec.timeMode ?? 0)
      .u8(spec.flags ?? 0);
  if (version >= 4) b.u16(6).u16(7);
  if (version >= 5) b.u32(spec.sessionId ?? 0);
  if (version === 5 && ((spec.flags ?? 0) & 1) !== 0) {
    const ext = spec.ext ?? {};
    const pad = (values: number[] | undefined, width: number): number[] => {
      const out = (values ?? []).slice(0, width);
      while (out.length < width) out.push(0);
      return out;
    };
    b.bytes(pad(ext.uuid, 16))
      .u32(ext.elfChecksum ?? 0)
      .u32(ext.buildTimestamp ?? 0);
    b.bytes(pad(ext.gitCommit, 40)).bytes(pad(ext.compilerFlags, 32));
  }
  for (const r of records) {
    const calls = r.calls ?? 10;
    const total = r.total ?? 200;
    const min = r.min ?? 5;
    const max = r.max ?? 40;
    if (version === 5) {
      b.u32(r.fn)
        .u32(r.caller ?? 0)
        .u32(calls)
        .u32(0)
        .u64(total)
        .u32(min)
        .u32(max);
      for (let i = 0; i < 8; i++) b.u16(r.buckets?.[i] ?? 0);
    } else {
      b.u32(r.fn).u32(calls).u64(total).u32(min).u32(max);
    }
  }
  return b;
}

/** A CRSH header around `payload`; `headerCrc` overrides the (correct) header CRC. */
export function wrapCrsh(
  payload: Uint8Array,
  reason: number,
  payloadLen = payload.length,
  headerCrc?: number,
): Uint8Array {
  const head = new Bytes().text("CRSH").u16(0).u16(reason).u32(123456).u32(payloadLen);
  head.u32(headerCrc ?? crc32(head.build()));
  return new Bytes().bytes(head.build()).bytes(payload).build();
}

/** One 8-byte stream event. */
export function event(type: number, delta = 1, payload = 0, ctx = 0): number[] {
  return Array.from(new Bytes().u8(type, ctx).u16(delta).u32(payload).build());
}

/** An STFR frame around `events`; `crc` overrides the (correct) CRC. */
export function frame(seq: number, events: number[][], crc?: number): Uint8Array {
  const body = Uint8Array.from(events.flat());
  return new Bytes()
    .text("STFR")
    .u16(seq)
    .u16(events.length)
    .u32(crc ?? (events.length === 0 ? 0 : crc32(body)))
    .bytes(body)
    .build();
}

export function concat(...parts: ArrayLike<number>[]): Uint8Array {
  const b = new Bytes();
  for (const p of parts) b.bytes(p);
  return b.build();
}

/**
 * The file bytes of a decoded snapshot as PROF-BIN version 5, with the 96-byte extended block (and
 * flag bit 0) when the header carries extended metadata, which the page's own writer leaves out.
 */
export function dumpBytes(dump: ParsedDump): Uint8Array {
  const plain = writeProfBinV5(dump);
  const ext = dump.header.extMetadata;
  if (ext === undefined || ext === null) return plain;
  const headerSize = headerSizeOf(5);
  const block = new Uint8Array(EXTENDED.size);
  const view = new DataView(block.buffer);
  (ext.targetUuid.match(/../g) ?? []).slice(0, 16).forEach((pair, i) => (block[i] = parseInt(pair, 16)));
  view.setUint32(EXTENDED.elfChecksum, ext.elfChecksum, true);
  view.setUint32(EXTENDED.buildTimestamp, ext.buildTimestamp, true);
  block.set(new TextEncoder().encode(ext.gitCommit).slice(0, 40), EXTENDED.gitCommit);
  block.set(new TextEncoder().encode(ext.compilerFlags).slice(0, 32), EXTENDED.compilerFlags);
  const out = new Uint8Array(plain.length + EXTENDED.size);
  out.set(plain.subarray(0, headerSize), 0);
  out[HEADER.headerFlags] = 1;
  out.set(block, headerSize);
  out.set(plain.subarray(headerSize, plain.length - kTrailerSize), headerSize + EXTENDED.size);
  new DataView(out.buffer).setUint32(out.length - kTrailerSize, crc32(out, 0, out.length - kTrailerSize), true);
  return out;
}

/** `events` (whole 8-byte events) cut into STFR frames of `perFrame` events, sequence numbers from 0. */
export function framedStream(events: Uint8Array, perFrame: number): Uint8Array {
  const count = Math.floor(events.length / 8);
  const frames = Math.ceil(count / perFrame);
  const out = new Uint8Array(count * 8 + 12 * frames);
  const view = new DataView(out.buffer);
  let at = 0;
  for (let f = 0; f < frames; f++) {
    const body = events.subarray(f * perFrame * 8, Math.min(count, (f + 1) * perFrame) * 8);
    out.set([0x53, 0x54, 0x46, 0x52], at);
    view.setUint16(at + 4, f & 0xffff, true);
    view.setUint16(at + 6, body.length / 8, true);
    view.setUint32(at + 8, crc32(body), true);
    out.set(body, at + 12);
    at += 12 + body.length;
  }
  return out;
}
