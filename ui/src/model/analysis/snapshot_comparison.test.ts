import { describe, expect, it } from "vitest";

import type { MetricRecord, ParsedDump, ProfilerHeader } from "../formats/records.ts";
import {
  assessComparison,
  buildProvenance,
  compareSnapshots,
  kNoSharedEdgesReason,
  normalizeIdentity,
} from "./snapshot_comparison.ts";
import { extMetadata, identifiedSnapshot, record } from "../testing/records.ts";

/** A capture that identifies its target, build and run: the gate's healthy case. */
const captured = identifiedSnapshot;

const records = [
  record({ fn: "main", fnAddress: 0x100 }),
  record({ fn: "init", fnAddress: 0x200, callerSite: 0x110, caller: "main+0x10" }),
];
const grouped = (n: number) => new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 }).format(n);

const kSymbolReason =
  "Symbol provenance is uncertain: without a matching target ELF identity, unresolved and resolved records may remain separate and same-address matches are not assumed.";
const kTargetMissing = "Target identity is missing or incomplete for at least one capture.";
const kProvenanceMissing = "Build/scope provenance is missing or incomplete for at least one capture.";
const kSessionZero = "A capture has session ID 0, so its run provenance is not uniquely identified.";

type Side = { header?: Partial<ProfilerHeader>; crcValid?: boolean };

function pair(base: Side, curr: Side): [ParsedDump, ParsedDump] {
  return [captured(records, base.header, base.crcValid ?? true), captured(records, curr.header, curr.crcValid ?? true)];
}

describe("assessComparison", () => {
  it("finds nothing for two healthy captures of one build", () => {
    expect(assessComparison(...pair({}, {}))).toEqual({ blockingReasons: [], acknowledgementReasons: [] });
  });

  it.each<{ name: string; base: Side; curr: Side; blocking?: string[]; ack?: string[] }>([
    {
      name: "a CRC failure",
      base: {},
      curr: { crcValid: false },
      blocking: ["Both captures must have a valid CRC before regression results can be trusted."],
    },
    {
      name: "different time modes",
      base: {},
      curr: { header: { timeMode: 1, timeModeName: "active" } },
      blocking: ["Measurement modes differ (wall vs active); compare captures with the same time mode."],
    },
    {
      name: "an unknown common time mode",
      base: { header: { timeMode: 2, timeModeName: "unknown(2)" } },
      curr: { header: { timeMode: 2, timeModeName: "unknown(2)" } },
      blocking: ["Measurement mode unknown(2) is not recognized."],
    },
    {
      name: "different targets",
      base: {},
      curr: { header: { extMetadata: extMetadata({ targetUuid: "FFEEDDCCBBAA99887766554433221100" }) } },
      blocking: ["Target identities differ; this gate cannot compare captures from different targets."],
      ack: [kSymbolReason],
    },
    {
      name: "all-zero target identities on both sides",
      base: { header: { extMetadata: extMetadata({ targetUuid: "0".repeat(32) }) } },
      curr: { header: { extMetadata: extMetadata({ targetUuid: "0".repeat(32) }) } },
      ack: [kTargetMissing, kSymbolReason],
    },
    {
      name: "a target identity differing only in case and blanks",
      base: { header: { extMetadata: extMetadata({ targetUuid: " 00112233445566778899aabbccddeeff " }) } },
      curr: {},
    },
    {
      name: "another build",
      base: {},
      curr: {
        header: { extMetadata: extMetadata({ elfChecksum: 0xfeed, gitCommit: "DEF5678", compilerFlags: "-O2   -g" }) },
      },
      ack: [
        "Build provenance differs (elfChecksum, gitCommit); acknowledge that this is an intentional cross-build comparison.",
        kSymbolReason,
      ],
    },
    {
      name: "a provenance entry on one side only",
      base: {},
      curr: { header: { extMetadata: extMetadata({ buildTimestamp: 0 }) } },
      ack: [kProvenanceMissing],
    },
    {
      name: "two version 4 captures",
      base: { header: { version: 4, extMetadata: null, sessionId: 0 } },
      curr: { header: { version: 4, extMetadata: null, sessionId: 0 } },
      ack: [kTargetMissing, kProvenanceMissing, kSessionZero, kSymbolReason],
    },
    {
      name: "no clock on one side",
      base: { header: { frequency: 0 } },
      curr: {},
      blocking: ["Both captures must have a known, positive clock frequency before regression results can be trusted."],
    },
    {
      name: "two clocks",
      base: { header: { frequency: 48_000_000 } },
      curr: { header: { frequency: 64_000_000 } },
      blocking: [
        `Clock frequencies differ (${grouped(48_000_000)} Hz vs ${grouped(64_000_000)} Hz); compare captures at the same clock frequency before evaluating the gate.`,
      ],
    },
    {
      name: "protocol versions",
      base: { header: { version: 4 } },
      curr: {},
      ack: ["Capture protocol versions differ (v4 vs v5); confirm the metric scope is comparable."],
    },
    {
      name: "health counters",
      base: { header: { droppedFunctions: 3 } },
      curr: { header: { contextOverflows: 1 } },
      blocking: [
        "Capture health counters are nonzero: dropped functions (baseline 3, current 0); context overflows (baseline 0, current 1).",
      ],
    },
  ])("$name", ({ base, curr, blocking = [], ack = [] }) => {
    expect(assessComparison(...pair(base, curr))).toEqual({ blockingReasons: blocking, acknowledgementReasons: ack });
  });
});

describe("provenance and identities", () => {
  it.each([
    { text: "  ABC-def ", want: "abc-def" },
    { text: "{00000000-0000-0000-0000-000000000000}", want: "" },
    { text: "000", want: "" },
    { text: null, want: "" },
  ])("normalizeIdentity($text)", ({ text, want }) => {
    expect(normalizeIdentity(text)).toBe(want);
  });

  it("writes each entry in its form and leaves unset ones out", () => {
    const dump = captured([], {
      extMetadata: extMetadata({
        elfChecksum: 0x00ab12,
        buildTimestamp: 0,
        gitCommit: " ABC ",
        compilerFlags: " -O2 \t -g\n",
      }),
    });
    expect(buildProvenance(dump)).toEqual({ elfChecksum: "ab12", gitCommit: "abc", compilerFlags: "-O2 -g" });
    expect(buildProvenance(captured([], { extMetadata: null }))).toEqual({});
  });
});

describe("matching and coverage", () => {
  const resolved = [
    record({ fn: "main", fnAddress: 0x08000100 }),
    record({ fn: "init", fnAddress: 0x08000200, callerSite: 0x08000110, caller: "main+0x10" }),
  ];
  const unresolved = [record({ fnAddress: 0x08000100 }), record({ fnAddress: 0x08000200, callerSite: 0x08000110 })];

  it("names placeholder records by address when target and ELF match", () => {
    const c = compareSnapshots(captured(resolved), captured(unresolved));
    expect(c.addressFallbackUsed).toBe(true);
    expect(c.rows.map((r) => [r.key, r.status])).toEqual([
      ["4:main::<root>", "UNCHANGED"],
      ["4:init::main+0x10", "UNCHANGED"],
    ]);
    expect(c.assessment).toEqual({ blockingReasons: [], acknowledgementReasons: [] });
  });

  it("keeps names apart for another ELF and asks to acknowledge the coverage", () => {
    const c = compareSnapshots(
      captured(resolved),
      captured([...unresolved, resolved[0] as MetricRecord], { extMetadata: extMetadata({ elfChecksum: 7 }) }),
    );
    expect(c.addressFallbackUsed).toBe(false);
    expect(c.sharedEdges).toBe(1);
    expect(c.assessment.acknowledgementReasons.at(-1)).toBe(
      "Comparison coverage is incomplete: 1 shared edges, 2 new and 1 removed. Acknowledge that only the common scope is evaluated; unmatched edges are not graded.",
    );
  });

  it("does not name an address that carries two names", () => {
    const twoNames = [
      record({ fn: "main", fnAddress: 0x08000100 }),
      record({ fn: "main_alias", fnAddress: 0x08000100, callerSite: 4, caller: "x" }),
    ];
    const c = compareSnapshots(captured(twoNames), captured([record({ fnAddress: 0x08000100 })]));
    expect(c.addressFallbackUsed).toBe(false);
  });

  it.each([
    { name: "two empty captures", base: [], curr: [] },
    { name: "disjoint edges", base: [record({ fn: "a" })], curr: [record({ fn: "b" })] },
  ])("blocks $name", ({ base, curr }) => {
    const c = compareSnapshots(captured(base), captured(curr));
    expect(c.assessment.blockingReasons).toEqual([kNoSharedEdgesReason]);
  });
});
