import { describe, expect, it } from "vitest";

import type { MetricRecord, ParsedDump } from "./records.ts";
import { RecordTable, compactDump, heldRecords, recordCount, tableOf, withFacts } from "./record_table.ts";
import { readDumpColumns } from "./prof_bin/columns.ts";
import { parseDumpFallback } from "./prof_bin/reader.ts";
import { buildDump } from "../testing/bytes.ts";
import { dumpColumnsAnswer } from "../testing/columns.ts";
import { record, snapshot } from "../testing/records.ts";

function decoded(bytes: Uint8Array): ParsedDump {
  const result = parseDumpFallback(bytes);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

/** The records `dump`'s table makes when made again: a new table over the same columns and naming. */
function madeAgain(dump: ParsedDump): MetricRecord[] {
  const table = tableOf(dump);
  if (table === null) throw new Error("not held as columns");
  return new RecordTable(table.columns, table.naming).records();
}

/** A version 5 dump of three records, the second called `calls` times. */
const v5With = (calls: number): ParsedDump =>
  decoded(
    buildDump({
      flags: 1,
      sessionId: 9,
      ext: { elfChecksum: 0xdeadbeef },
      records: [
        { fn: 0x08000100, caller: 0, calls: 3, total: 2 ** 53 + 2, min: 1, max: 65535, buckets: [65535, 0, 7] },
        { fn: 0xffffffff, caller: 0xfffffff0, calls, total: 1001, min: 9, max: 2 },
        { fn: 0x08000140, caller: 0x08000111, calls: 0, total: 0, min: 0, max: 0 },
      ],
    }),
  );
const v5 = v5With(7);

describe("a snapshot held as columns", () => {
  it.each([
    { name: "a decoded version 5 dump", dump: v5 },
    {
      name: "a version 2 dump",
      dump: decoded(buildDump({ version: 2, records: [{ fn: 0x100, calls: 1, total: 5 }] })),
    },
    { name: "no records", dump: decoded(buildDump({})) },
    {
      name: "values no decoder gives (fractions, -0, large buckets)",
      dump: snapshot([
        record({ callCount: 3, avgCycles: 333.25, stddevCycles: 0.5 }),
        record({ fnAddress: 0x200, minCycles: -0, buckets: [70000, 1, 2, 3, 4, 5, 6, 7] }),
      ]),
    },
    {
      name: "a failed trailer, salvaged, named by a map",
      dump: { ...v5, crcValid: false, salvaged: true, symbolInfo: { identity: null, count: 4 } },
    },
  ])("$name: makes its records again exactly, with every other member", ({ dump }) => {
    const compact = compactDump(dump);
    expect(tableOf(compact)).not.toBeNull();
    expect(recordCount(compact)).toBe(dump.records.length);
    expect(madeAgain(compact)).toEqual(dump.records);
    expect(madeAgain(compact).map((r) => Object.keys(r))).toEqual(dump.records.map((r) => Object.keys(r)));
    expect(compact).toEqual(dump);
    // The records at hand are the ones it shows.
    expect(compact.records).toBe(dump.records);
  });

  it("the back end's columns make the records of the JSON answer", () => {
    const answer = { ...v5, header: { ...v5.header, extMetadata: v5.header.extMetadata ?? null, crashInfo: null } };
    const read = readDumpColumns(dumpColumnsAnswer(answer));
    if (!read.ok) throw new Error(read.error);
    expect(tableOf(read.value)).not.toBeNull();
    expect(heldRecords(read.value)).toBeNull();
    expect(read.value.records).toEqual(answer.records);
    expect(read.value.records).toBe(read.value.records);
  });

  it.each([
    { name: "a name applied", change: { functionName: "main" } },
    { name: "a demangled name", change: { demangledName: "ns::f()" } },
    { name: "a caller line", change: { callerSourceLocation: "a.c:3" } },
    { name: "inline frames", change: { callerInlineFrames: [{ function: "f", file: "a.c", line: 3 }] } },
    { name: "a budget", change: { budgetCycles: 50 } },
    { name: "breaches", change: { slaBreaches: 2 } },
    { name: "a source", change: { sourceLocation: "a.c:1" } },
  ])("keeps a record with $name as objects", ({ change }) => {
    const dump = snapshot([record(), record({ fnAddress: 0x200, ...change })]);
    expect(compactDump(dump)).toBe(dump);
  });

  it("copies keep the columns with changed facts; a spread copy is a plain dump of the same records", () => {
    const compact = compactDump(v5);
    const marked = withFacts(compact, { salvaged: true });
    expect(tableOf(marked)).toBe(tableOf(compact));
    expect(marked.records).toBe(compact.records);
    expect([marked.salvaged, compact.salvaged]).toEqual([true, undefined]);
    const spread = { ...marked };
    expect(tableOf(spread)).toBeNull();
    expect(spread.records).toBe(compact.records);
    expect(spread).toEqual(marked);
  });

  it("made in steps, takes the previous snapshot's equal records and makes the changed ones", () => {
    const previous = compactDump(v5);
    const shown = previous.records;
    const changed = v5With(8);
    const next = tableOf(compactDump(changed)) as RecordTable;
    const table = new RecordTable(next.columns, null);
    expect(table.startMaking(shown)).toBe(true);
    expect(table.step(2)).toBe(true);
    expect(table.step(2)).toBe(false);
    const made = table.records();
    expect(made).toEqual(changed.records);
    expect(made.map((r, i) => r === shown[i])).toEqual([true, false, true]);
    expect(table.startMaking(null)).toBe(false);
  });

  it("tells equal records apart from changed ones without making them", () => {
    const a = tableOf(compactDump(v5)) as RecordTable;
    const same = tableOf(compactDump(decoded(buildDump({ flags: 1, sessionId: 3, records: [] })))) as RecordTable;
    const copy = new RecordTable(
      { ...a.columns, buckets: a.columns.buckets.slice(), fnAddress: a.columns.fnAddress.slice() },
      null,
    );
    expect(a.sameRecordsAs(copy)).toBe(true);
    const bucket = a.columns.buckets.slice();
    bucket[9] = 1;
    expect(a.sameRecordsAs(new RecordTable({ ...a.columns, buckets: bucket }, null))).toBe(false);
    expect(a.sameRecordsAs(same)).toBe(false);
  });
});
