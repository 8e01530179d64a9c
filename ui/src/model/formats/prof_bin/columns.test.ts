import { describe, expect, it } from "vitest";

import { readDumpColumns } from "./columns.ts";
import { parseDumpFallback } from "./reader.ts";
import type { ParsedDump } from "../records.ts";
import { buildDump, wrapCrsh } from "../../testing/bytes.ts";
import { columnsAnswer, dumpColumnSpecs, dumpColumnsAnswer } from "../../testing/columns.ts";
import type { ColumnSpec } from "../../testing/columns.ts";

function decoded(bytes: Uint8Array): ParsedDump {
  const result = parseDumpFallback(bytes, true);
  if (!result.ok) throw new Error(result.error);
  // The back end answers absent blocks as null.
  const header = { ...result.value.header, extMetadata: result.value.header.extMetadata ?? null };
  header.crashInfo = result.value.header.crashInfo ?? null;
  return { ...result.value, header };
}

const v5 = decoded(
  buildDump({
    flags: 1,
    sessionId: 9,
    ext: { uuid: [0xab, 1], elfChecksum: 0xdeadbeef, buildTimestamp: 77, gitCommit: [0x61, 0x62] },
    records: [
      { fn: 0x08000100, caller: 0, calls: 3, total: 2 ** 53 + 2, min: 1, max: 65535, buckets: [65535, 0, 7] },
      { fn: 0xffffffff, caller: 0xfffffff0, calls: 0, total: 0, min: 9, max: 2 },
    ],
  }),
);

describe("readDumpColumns", () => {
  it.each([
    { name: "version 5 with the extended block", dump: v5 },
    { name: "version 2, no records", dump: decoded(buildDump({ version: 2 })) },
    {
      name: "behind a crash header",
      dump: decoded(wrapCrsh(buildDump({ records: [{ fn: 0x100, calls: 7, total: 1000, min: 100, max: 200 }] }), 4)),
    },
    { name: "a failed trailer", dump: { ...v5, crcValid: false, trailerCrc32: 0x12345678 } },
  ])("reads back $name", ({ dump }) => {
    expect(readDumpColumns(dumpColumnsAnswer(dump))).toEqual({ ok: true, value: dump });
  });

  const changed = (change: (columns: ColumnSpec[]) => ColumnSpec[], schema = "DUMP"): Uint8Array => {
    const { columns, strings } = dumpColumnSpecs(v5);
    return columnsAnswer(schema, change(columns), strings);
  };
  const set = (name: string, values: ColumnSpec["values"]) => (columns: ColumnSpec[]) =>
    columns.map((c) => (c.name === name ? { ...c, values } : c));

  it.each([
    {
      name: "another schema",
      bytes: changed((c) => c, "STRM"),
      error: 'columnar answer: schema "STRM" where DUMP was expected',
    },
    {
      name: "a record column missing",
      bytes: changed((c) => c.filter((x) => x.name !== "p99Cycles")),
      error: "columnar answer: no column p99Cycles",
    },
    {
      name: "a record column of another type",
      bytes: changed((c) => c.map((x) => (x.name === "totalCycles" ? { ...x, type: "f64" as const } : x))),
      error: "columnar answer: column totalCycles holds f64, not u64",
    },
    {
      name: "a record column shorter than the others",
      bytes: changed(set("callCount", [3])),
      error: "columnar answer: callCount has 1 elements, not 2",
    },
    {
      name: "buckets for one record too few",
      bytes: changed(set("buckets", [1, 2, 3, 4, 5, 6, 7, 8, 9])),
      error: "columnar answer: buckets has 9 elements, not 16",
    },
    {
      name: "two versions",
      bytes: changed(set("version", [5, 5])),
      error: "columnar answer: version is not a single value",
    },
    {
      name: "half an extended block",
      bytes: changed(set("ext.gitCommit", [])),
      error: "columnar answer: ext.gitCommit is not a single value",
    },
    {
      name: "no crcValid",
      bytes: changed(set("crcValid", [])),
      error: "columnar answer: crcValid is not a single value",
    },
    {
      name: "cut short",
      bytes: dumpColumnsAnswer(v5).slice(0, -8),
      error: "columnar answer: column buckets out of bounds",
    },
  ])("refuses $name", ({ bytes, error }) => {
    expect(readDumpColumns(bytes)).toEqual({ ok: false, error });
  });
});
