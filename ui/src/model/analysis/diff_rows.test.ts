import { describe, expect, it } from "vitest";

import { diffProfiles } from "./diff_rows.ts";
import { record } from "../testing/records.ts";

const fn = (avg: number, max: number, calls = 10) =>
  record({
    fn: "filter",
    caller: "main+0x4",
    fnAddress: 0x100,
    callerSite: 0x204,
    callCount: calls,
    avgCycles: avg,
    maxCycles: max,
    totalCycles: avg * calls,
  });

describe("diffProfiles statuses", () => {
  it.each([
    { name: "average falls, maximum rises", base: fn(100, 200), curr: fn(90, 250), want: "REGRESSED" },
    { name: "average rises, maximum falls", base: fn(100, 200), curr: fn(110, 150), want: "REGRESSED" },
    { name: "average falls, maximum equal", base: fn(100, 200), curr: fn(90, 200), want: "IMPROVED" },
    { name: "equal values, other call counts", base: fn(100, 200, 10), curr: fn(100, 200, 99), want: "UNCHANGED" },
  ])("$name: $want", ({ base, curr, want }) => {
    expect(diffProfiles([base], [curr]).map((r) => r.status)).toEqual([want]);
  });

  it("lists new and removed edges with zero on the missing side", () => {
    const gone = record({ fn: "old", fnAddress: 0x300, totalCycles: 40 });
    const added = record({ fn: "new", fnAddress: 0x400, totalCycles: 50, callCount: 5, avgCycles: 10, maxCycles: 20 });
    const rows = diffProfiles([gone], [added]);
    expect(rows.map((r) => [r.key, r.status])).toEqual([
      ["3:new::<root>", "NEW"],
      ["3:old::<root>", "REMOVED"],
    ]);
    expect(rows[0]).toMatchObject({
      baseTotalCycles: 0,
      currTotalCycles: 50,
      deltaTotalCycles: 50,
      pctTotalCycles: 100,
      pctAvgCycles: 100,
    });
    expect(rows[1]).toMatchObject({
      functionName: "old",
      fnAddress: 0x300,
      currTotalCycles: 0,
      deltaTotalCycles: -40,
      pctTotalCycles: -100,
    });
  });

  it.each([
    { name: "rise", base: 200, curr: 250, want: 25 },
    { name: "fall", base: 200, curr: 150, want: -25 },
    { name: "from zero", base: 0, curr: 50, want: 100 },
    { name: "zero to zero", base: 0, curr: 0, want: 0 },
  ])("percentage of a $name", ({ base, curr, want }) => {
    const [row] = diffProfiles([record({ fn: "f", totalCycles: base })], [record({ fn: "f", totalCycles: curr })]);
    expect(row?.pctTotalCycles).toBe(want);
  });

  it("sorts by the size of the total change, ties in visiting order", () => {
    const base = [
      record({ fn: "a", totalCycles: 100 }),
      record({ fn: "b", totalCycles: 100 }),
      record({ fn: "c", totalCycles: 100 }),
    ];
    const curr = [
      record({ fn: "a", totalCycles: 90 }),
      record({ fn: "b", totalCycles: 300 }),
      record({ fn: "c", totalCycles: 110 }),
      record({ fn: "d", totalCycles: 10 }),
    ];
    expect(diffProfiles(base, curr).map((r) => r.functionName)).toEqual(["b", "a", "c", "d"]);
  });
});

describe("repeated keys", () => {
  // Two call sites inside one caller that resolve to the same caller name.
  const first = record({ fn: "crc", caller: "main", fnAddress: 0x100, callerSite: 0x210, totalCycles: 100 });
  const second = record({ fn: "crc", caller: "main", fnAddress: 0x100, callerSite: 0x230, totalCycles: 500 });

  it("keeps every record, the later one under an address-qualified key", () => {
    const rows = diffProfiles(
      [first, second],
      [first, { ...second, totalCycles: 700, avgCycles: 700, maxCycles: 700 }],
    );
    expect(rows.map((r) => [r.key, r.status, r.deltaTotalCycles])).toEqual([
      ["@0x00000100/0x00000230:3:crc::main", "REGRESSED", 200],
      ["3:crc::main", "UNCHANGED", 0],
    ]);
  });

  it("numbers records whose addresses repeat too", () => {
    const rows = diffProfiles([], [first, first, first]);
    expect(rows.map((r) => r.key)).toEqual([
      "3:crc::main",
      "@0x00000100/0x00000210:3:crc::main",
      "@0x00000100/0x00000210#2:3:crc::main",
    ]);
  });
});

describe("names that contain the separator", () => {
  // Two different edges whose names joined with "::" read the same: ns::f::g.
  const joinedLeft = (total: number, site = 0x210) =>
    record({ fn: "ns::f", caller: "g", fnAddress: 0x100, callerSite: site, totalCycles: total });
  const joinedRight = (total: number, site = 0x210) =>
    record({ fn: "ns", caller: "f::g", fnAddress: 0x100, callerSite: site, totalCycles: total });

  it.each([
    {
      name: "each pair keeps its own row and key",
      base: [joinedLeft(100), joinedRight(100)],
      curr: [joinedLeft(300), joinedRight(150)],
      want: [
        ["5:ns::f::g", "ns::f", "g", 200],
        ["2:ns::f::g", "ns", "f::g", 50],
      ],
    },
    {
      name: "repeated pairs match only their own pair",
      base: [joinedLeft(100), joinedLeft(100), joinedRight(100), joinedRight(100)],
      curr: [joinedRight(100), joinedRight(700)],
      want: [
        ["@0x00000100/0x00000210:2:ns::f::g", "ns", "f::g", 600],
        ["5:ns::f::g", "ns::f", "g", -100],
        ["@0x00000100/0x00000210:5:ns::f::g", "ns::f", "g", -100],
        ["2:ns::f::g", "ns", "f::g", 0],
      ],
    },
  ])("$name", ({ base, curr, want }) => {
    const rows = diffProfiles(base, curr);
    expect(rows.map((r) => [r.key, r.functionName, r.callerName, r.deltaTotalCycles])).toEqual(want);
    expect(new Set(rows.map((r) => r.key)).size).toBe(rows.length);
  });
});
