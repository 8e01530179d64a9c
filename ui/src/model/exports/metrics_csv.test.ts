import Papa from "papaparse";
import { describe, expect, it } from "vitest";

import { csvCell, exportMetricsCsv, kMetricsCsvColumns } from "./metrics_csv.ts";
import { kHostileNames, kLargeTotalCases, largeTotalRecords, record } from "../testing/records.ts";

function parse(text: string): string[][] {
  const result = Papa.parse<string[]>(text, { skipEmptyLines: true });
  expect(result.errors).toEqual([]);
  return result.data;
}

describe("csvCell", () => {
  it.each([
    ["plain", "main", "main"],
    ["formula lead =", "=SUM(A1)", "'=SUM(A1)"],
    ["formula lead +", "+1", "'+1"],
    ["formula lead -", "-1", "'-1"],
    ["formula lead @", "@x", "'@x"],
    ["formula lead TAB", "\tx", "'\tx"],
    ["formula lead CR", "\rx", '"\'\rx"'],
    ["comma", "a,b", '"a,b"'],
    ["double quote", 'say "hi"', '"say ""hi"""'],
    ["lead = and comma: prefix first, then quote", "=a,b", '"\'=a,b"'],
    ["blank before =", " =x", " =x"],
    ["LF", "a\nb", '"a\nb"'],
    ["number is never prefixed", -5, "-5"],
    ["absent", undefined, ""],
  ])("%s", (_name, value, expected) => {
    expect(csvCell(value)).toBe(expected);
  });
});

describe("exportMetricsCsv", () => {
  it("reads back with one row per record and the names as written, guarded", () => {
    const records = kHostileNames.map((name, i) =>
      record({
        fnAddress: 0x100 + i,
        functionName: name,
        callerName: name,
        callerSite: 0x200 + i,
        sourceLocation: name,
      }),
    );
    const rows = parse(exportMetricsCsv(records, 168_000_000));
    expect(rows[0]).toEqual(kMetricsCsvColumns);
    expect(rows).toHaveLength(records.length + 1);
    rows.slice(1).forEach((row, i) => {
      const name = kHostileNames[i] as string;
      const guarded = /^[=+\-@\t\r]/.test(name) ? "'" + name : name;
      expect(row).toHaveLength(kMetricsCsvColumns.length);
      expect([row[0], row[2], row[16]]).toEqual([guarded, guarded, guarded]);
      expect(row[1]).toBe("0x" + (0x100 + i).toString(16).padStart(8, "0"));
    });
  });

  it("writes every column of a record", () => {
    const r = record({
      fnAddress: 0x0800abcd,
      callerSite: 0xdeadbeef,
      functionName: "PID_Step",
      callerName: "main",
      callCount: 3,
      totalCycles: 2 ** 40 + 1,
      avgCycles: 366503875925.6667,
      stddevCycles: 12.345,
      maxCycles: 168,
      budgetCycles: 150,
      slaBreaches: 2,
      sourceLocation: "pid.c:42",
    });
    const [, row] = parse(exportMetricsCsv([r], 168_000_000));
    expect(row).toEqual([
      "PID_Step",
      "0x0800abcd",
      "main",
      "0xdeadbeef",
      "3",
      "1099511627777",
      "80",
      "168",
      "366503875925.7",
      "100",
      "119",
      "40",
      "12.35",
      "1.000",
      "150",
      "2",
      "pid.c:42",
    ]);
  });

  it.each(kLargeTotalCases)("writes totals beyond 2^53 exactly, never above the u64 maximum: $name", (c) => {
    const rows = parse(exportMetricsCsv(largeTotalRecords(c.totals), 0)).slice(1);
    expect(rows.map((row) => BigInt(row[5] as string))).toEqual(c.written);
  });

  it.each([
    ["no calls", record({ callCount: 0 }), ["", "", ""]],
    ["all buckets 0", record({ buckets: [0, 0, 0, 0, 0, 0, 0, 0] }), ["", "", ""]],
    ["one bucket count: percentiles, no sigma", record({ buckets: [1, 0, 0, 0, 0, 0, 0, 0] }), ["100", "119", ""]],
  ])("leaves unavailable estimates empty: %s", (_name, r, expected) => {
    const [, row] = parse(exportMetricsCsv([r], 0));
    expect([row?.[9], row?.[10], row?.[12]]).toEqual(expected);
  });

  it("leaves max_us, budget and breaches empty without a clock or page values", () => {
    const text = exportMetricsCsv([record(), record()], 0);
    for (const row of parse(text).slice(1)) expect([row[13], row[14], row[15]]).toEqual(["", "", ""]);
    expect(text.endsWith("\n")).toBe(true);
    expect(text.includes("\r")).toBe(false);
  });
});
