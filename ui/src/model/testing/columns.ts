// Columnar answers for tests, written as the back end's writer writes them (src/base/columns.h), with
// hooks to break any rule of the layout.

import type { ColumnType } from "../base/columns.ts";
import { COLUMN_TYPES } from "../base/columns.ts";
import { kDumpRecordU32Columns } from "../formats/prof_bin/columns.ts";
import type { DecodedStream, ParsedDump, StreamDecodeStats } from "../formats/records.ts";
import type { ElfDebugInfo, ResolvedAddress } from "../symbols/apply_symbols.ts";

export interface ColumnSpec {
  name: string;
  type: ColumnType;
  /** BigInts for 64-bit values beyond 2^53. */
  values: readonly (number | bigint)[];
}

const kWidth: Record<ColumnType, number> = { u8: 1, u16: 2, u32: 4, u64: 8, i32: 4, i64: 8, f64: 8, string: 4 };

const align8 = (n: number): number => Math.ceil(n / 8) * 8;

/** An answer of `columns` (string columns hold indices into `strings`, which precede the names). */
export function columnsAnswer(
  schema: string,
  columns: readonly ColumnSpec[],
  strings: readonly string[] = [],
): Uint8Array {
  const table = [...strings];
  const nameIndex = columns.map((c) => {
    const at = table.indexOf(c.name);
    if (at >= 0) return at;
    table.push(c.name);
    return table.length - 1;
  });
  const encoded = table.map((t) => new TextEncoder().encode(t));
  const textBytes = encoded.reduce((n, e) => n + e.length, 0);
  const tableAt = 16 + 16 * columns.length;
  let size = align8(tableAt + 4 * (table.length + 1) + textBytes);
  const offsets = columns.map((c) => {
    const at = size;
    size = align8(size + c.values.length * kWidth[c.type]);
    return at;
  });
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  out.set([0x43, 0x51, 0x43, 0x4c], 0);
  view.setUint16(4, 1, true);
  view.setUint16(6, columns.length, true);
  out.set(new TextEncoder().encode(schema.padEnd(4).slice(0, 4)), 8);
  view.setUint32(12, table.length, true);
  columns.forEach((c, i) => {
    const at = 16 + 16 * i;
    view.setUint32(at, nameIndex[i] as number, true);
    out[at + 4] = COLUMN_TYPES.indexOf(c.type);
    view.setUint32(at + 8, c.values.length, true);
    view.setUint32(at + 12, offsets[i] as number, true);
    const base = offsets[i] as number;
    c.values.forEach((value, j) => {
      const v = Number(value);
      const p = base + j * kWidth[c.type];
      switch (c.type) {
        case "u8":
          view.setUint8(p, v);
          break;
        case "u16":
          view.setUint16(p, v, true);
          break;
        case "u32":
        case "string":
          view.setUint32(p, v, true);
          break;
        case "i32":
          view.setInt32(p, v, true);
          break;
        case "u64":
          view.setBigUint64(p, BigInt(value), true);
          break;
        case "i64":
          view.setBigInt64(p, BigInt(value), true);
          break;
        case "f64":
          view.setFloat64(p, v, true);
          break;
      }
    });
  });
  let text = tableAt + 4 * (table.length + 1);
  let offset = 0;
  encoded.forEach((e, i) => {
    view.setUint32(tableAt + 4 * i, offset, true);
    out.set(e, text);
    text += e.length;
    offset += e.length;
  });
  view.setUint32(tableAt + 4 * table.length, offset, true);
  return out;
}

/** A decoded stream's "STRM" answer as the back end writes it: its event columns and counters. */
export function streamColumnsAnswer(stream: DecodedStream): Uint8Array {
  const e = stream.events;
  return columnsAnswer("STRM", [
    { name: "eventType", type: "u8", values: [...e.eventType] },
    { name: "ctxId", type: "u8", values: [...e.ctxId] },
    { name: "deltaTicks", type: "u16", values: [...e.deltaTicks] },
    { name: "payload", type: "u32", values: [...e.payload] },
    ...Object.entries(stream.stats).map(([name, value]) => ({ name, type: "u32" as const, values: [value] })),
  ]);
}

/** What a stream piece's answer says (runs as [byte offset, events]); counts default to 0. */
export interface PieceSpec {
  runs: readonly (readonly [number, number])[];
  consumed: number;
  sequence: number | null;
  counts?: Partial<StreamDecodeStats>;
}

/** The columns of a stream piece's "STPC" answer, to change before writing them. */
export function streamPieceSpecs(piece: PieceSpec): ColumnSpec[] {
  const counts: StreamDecodeStats = {
    framesReceived: 0,
    framesValid: 0,
    framesCrcError: 0,
    droppedFrames: 0,
    corruptBytesSkipped: 0,
    ...piece.counts,
  };
  return [
    { name: "runStart", type: "u32", values: piece.runs.map((r) => r[0]) },
    { name: "runLength", type: "u32", values: piece.runs.map((r) => r[1]) },
    { name: "consumed", type: "u32", values: [piece.consumed] },
    { name: "sequence", type: "u32", values: piece.sequence === null ? [] : [piece.sequence] },
    ...Object.entries(counts).map(([name, value]) => ({ name, type: "u64" as const, values: [value] })),
  ];
}

/** A stream piece's "STPC" answer as the back end writes it (src/stream_decoder). */
export function streamPieceAnswer(piece: PieceSpec): Uint8Array {
  return columnsAnswer("STPC", streamPieceSpecs(piece));
}

/** A dump's "DUMP" answer as the back end writes it (src/protocol/dump_columns.h). */
export function dumpColumnsAnswer(dump: ParsedDump): Uint8Array {
  const { columns, strings } = dumpColumnSpecs(dump);
  return columnsAnswer("DUMP", columns, strings);
}

/** The columns of a dump's "DUMP" answer, to change before writing them. */
export function dumpColumnSpecs(dump: ParsedDump): { columns: ColumnSpec[]; strings: string[] } {
  const strings: string[] = [];
  const intern = (text: string): number => {
    const at = strings.indexOf(text);
    return at >= 0 ? at : strings.push(text) - 1;
  };
  const h = dump.header;
  const u32 = (name: string, values: readonly number[]): ColumnSpec => ({ name, type: "u32", values });
  const text = (name: string, values: readonly string[]): ColumnSpec => ({
    name,
    type: "string",
    values: values.map(intern),
  });
  const ext = h.extMetadata ? [h.extMetadata] : [];
  const crash = h.crashInfo ? [h.crashInfo] : [];
  const r = dump.records;
  const columns: ColumnSpec[] = [
    ...(
      [
        "version",
        "recordCount",
        "frequency",
        "droppedFunctions",
        "stackOverflows",
        "unmatchedExits",
        "staleFrames",
        "contextOverflows",
        "timeMode",
        "headerFlags",
        "headerSize",
        "probeOverhead",
        "nestedOverhead",
        "sessionId",
      ] as const
    ).map((key) => u32(key, [h[key]])),
    u32("trailerCrc32", [dump.trailerCrc32]),
    { name: "crcValid", type: "u8", values: [dump.crcValid ? 1 : 0] },
    text("timeModeName", [h.timeModeName]),
    text(
      "ext.targetUuid",
      ext.map((e) => e.targetUuid),
    ),
    u32(
      "ext.elfChecksum",
      ext.map((e) => e.elfChecksum),
    ),
    u32(
      "ext.buildTimestamp",
      ext.map((e) => e.buildTimestamp),
    ),
    text(
      "ext.gitCommit",
      ext.map((e) => e.gitCommit),
    ),
    text(
      "ext.compilerFlags",
      ext.map((e) => e.compilerFlags),
    ),
    u32(
      "crash.reasonCode",
      crash.map((c) => c.reasonCode),
    ),
    text(
      "crash.reasonName",
      crash.map((c) => c.reasonName),
    ),
    u32(
      "crash.timestamp",
      crash.map((c) => c.timestamp),
    ),
    u32(
      "crash.payloadLen",
      crash.map((c) => c.payloadLen),
    ),
    u32(
      "crash.headerCrc32",
      crash.map((c) => c.headerCrc32),
    ),
    ...kDumpRecordU32Columns.map((key) =>
      u32(
        key,
        r.map((x) => x[key]),
      ),
    ),
    {
      name: "totalCycles",
      type: "u64",
      values: r.map((x) => x.totalCycles),
    },
    {
      name: "avgCycles",
      type: "f64",
      values: r.map((x) => x.avgCycles),
    },
    {
      name: "buckets",
      type: "u16",
      values: r.flatMap((x) => x.buckets),
    },
  ];
  return { columns, strings };
}

/** Interns texts for a string column: their indices, the table growing as needed. */
function interner(strings: string[]): (text: string) => number {
  return (text) => {
    const at = strings.indexOf(text);
    return at >= 0 ? at : strings.push(text) - 1;
  };
}

/** A dwarf_load_elf_columns answer ("ELFI") as the back end writes it (src/dwarf/dwarf_columns.h). */
export function elfColumnsAnswer(info: ElfDebugInfo): Uint8Array {
  const strings: string[] = [];
  const intern = interner(strings);
  const f = info.functions;
  return columnsAnswer(
    "ELFI",
    [
      { name: "handle", type: "u64", values: [info.handle] },
      { name: "architecture", type: "string", values: [intern(info.architecture)] },
      { name: "hasDwarf", type: "u8", values: [info.hasDwarf ? 1 : 0] },
      { name: "address", type: "u64", values: f.map((x) => x.address) },
      { name: "size", type: "u64", values: f.map((x) => x.size) },
      { name: "name", type: "string", values: f.map((x) => intern(x.name)) },
      { name: "demangled", type: "string", values: f.map((x) => intern(x.demangled ?? "")) },
      { name: "source", type: "string", values: f.map((x) => intern(x.source ?? "")) },
      {
        name: "present",
        type: "u8",
        values: f.map((x) => (x.demangled === null ? 0 : 1) | (x.source === null ? 0 : 2)),
      },
    ],
    strings,
  );
}

/**
 * A dwarf_resolve_return_addresses_columns answer ("RSLV") as the back end writes it: frames'
 * absent (null) members as the empty text or 0.
 */
export function resolvedColumnsAnswer(resolved: readonly ResolvedAddress[]): Uint8Array {
  const strings: string[] = [];
  const intern = interner(strings);
  const frames = resolved.flatMap((r) => r.frames);
  const text = (v: unknown): string => (typeof v === "string" ? v : "");
  return columnsAnswer(
    "RSLV",
    [
      { name: "address", type: "u64", values: resolved.map((r) => r.address) },
      { name: "frameCount", type: "u32", values: resolved.map((r) => r.frames.length) },
      { name: "function", type: "string", values: frames.map((x) => intern(text(x.function))) },
      { name: "file", type: "string", values: frames.map((x) => intern(text(x.file))) },
      { name: "line", type: "u32", values: frames.map((x) => x.line ?? 0) },
      { name: "column", type: "u32", values: frames.map((x) => (typeof x.column === "number" ? x.column : 0)) },
      {
        name: "present",
        type: "u8",
        values: frames.map((x) => (typeof x.function === "string" ? 1 : 0) | (typeof x.file === "string" ? 2 : 0)),
      },
    ],
    strings,
  );
}
