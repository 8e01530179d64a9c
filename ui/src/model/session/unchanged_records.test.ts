import { describe, expect, it } from "vitest";

import type { MetricRecord } from "../formats/records.ts";
import { compactDump, withFacts } from "../formats/record_table.ts";
import { record, snapshot } from "../testing/records.ts";
import { shareUnchangedRecords } from "./unchanged_records.ts";

const edges = (): MetricRecord[] => [
  record({ fnAddress: 0x100 }),
  record({ fnAddress: 0x200, callerInlineFrames: [{ function: "f", file: "a.c", line: 3 }] }),
  record({ fnAddress: 0x300, demangledName: "ns::g()" }),
];

describe("shareUnchangedRecords", () => {
  it("keeps the shown record list when every record is unchanged, with the new header", () => {
    const shown = snapshot(edges());
    const next = snapshot(edges(), { sessionId: 2 });
    const out = shareUnchangedRecords(shown, next);
    expect(out.records).toBe(shown.records);
    expect(out.header).toBe(next.header);
    expect(out).not.toBe(shown);
  });

  // Which positions keep the shown object after one change to the new list.
  it.each([
    {
      name: "a counter",
      change: (r: MetricRecord[]) => (r[1] = { ...(r[1] as MetricRecord), callCount: 11 }),
      kept: [true, false, true],
    },
    {
      name: "a bucket",
      change: (r: MetricRecord[]) => (r[0] = { ...(r[0] as MetricRecord), buckets: [0, 0, 9, 1, 0, 0, 0, 0] }),
      kept: [false, true, true],
    },
    {
      name: "an inline frame",
      change: (r: MetricRecord[]) =>
        (r[1] = { ...(r[1] as MetricRecord), callerInlineFrames: [{ function: "f", file: "a.c", line: 4 }] }),
      kept: [true, false, true],
    },
    {
      name: "a member added",
      change: (r: MetricRecord[]) => (r[0] = { ...(r[0] as MetricRecord), budgetCycles: 50 }),
      kept: [false, true, true],
    },
    {
      name: "a member removed",
      change: (r: MetricRecord[]) => (r[2] = record({ fnAddress: 0x300 })),
      kept: [true, true, false],
    },
    {
      name: "a record appended",
      change: (r: MetricRecord[]) => r.push(record({ fnAddress: 0x400 })),
      kept: [true, true, true, false],
    },
    { name: "a record dropped", change: (r: MetricRecord[]) => r.pop(), kept: [true, true] },
  ])("after $name, keeps the unchanged records only", ({ change, kept }) => {
    const shown = snapshot(edges());
    const records = edges();
    change(records);
    const next = snapshot(records);
    const out = shareUnchangedRecords(shown, next);
    expect(out.records).not.toBe(shown.records);
    expect(out.records).toEqual(next.records);
    expect(out.records.map((r, i) => r === shown.records[i])).toEqual(kept);
  });

  it.each([
    { name: "every record unchanged", change: (_r: MetricRecord[]) => undefined },
    { name: "one record changed", change: (r: MetricRecord[]) => (r[1] = record({ fnAddress: 0x200, callCount: 11 })) },
  ])("with $name, carries the new snapshot's symbols and salvage mark, not the shown one's", ({ change }) => {
    const identity = { name: "fw.elf", checksum: 1, sha256: null, dwarfHandle: 3, hasDwarf: true, architecture: null };
    const shown = { ...snapshot(edges()), symbolInfo: { identity: null, count: 9 } };
    const records = edges();
    change(records);
    const next = { ...snapshot(records), symbolInfo: { identity, count: 3 }, salvaged: true };
    const out = shareUnchangedRecords(shown, next);
    expect(out.records[0]).toBe(shown.records[0]);
    expect([out.symbolInfo, out.salvaged]).toEqual([next.symbolInfo, true]);
    expect(shareUnchangedRecords(next, snapshot(edges()))).not.toHaveProperty("symbolInfo");
  });

  it("answers the new snapshot itself when nothing is shown or nothing is shared", () => {
    const next = snapshot(edges());
    expect(shareUnchangedRecords(null, next)).toBe(next);
    expect(shareUnchangedRecords(snapshot([record({ fnAddress: 0x900 })]), next)).toBe(next);
  });

  const pair = (calls = 10): MetricRecord[] => [
    record({ fnAddress: 0x100, callCount: calls }),
    record({ fnAddress: 0x300 }),
  ];
  it.each([
    { name: "every record unchanged", records: pair(), shared: true },
    { name: "one record changed", records: pair(11), shared: false },
  ])("held as columns, with $name, shares the shown records whole or not at all", ({ records, shared }) => {
    const shown = compactDump(snapshot(pair()));
    const next = withFacts(compactDump(snapshot(records)), { salvaged: true });
    const out = shareUnchangedRecords(shown, next);
    expect(out.records === shown.records).toBe(shared);
    expect(out.records).toEqual(next.records);
    expect(out.salvaged).toBe(true);
    expect(out === next).toBe(!shared);
  });
});
