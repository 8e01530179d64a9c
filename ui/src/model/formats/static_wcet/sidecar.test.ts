import { createHash } from "node:crypto";

import { describe, expect, it } from "vitest";

import { fail } from "../../base/result.ts";
import { fixture } from "./fixture_text.ts";
import { checkSidecarCsv, parseAnalysisSidecar } from "./sidecar.ts";
import type { AnalysisSidecar } from "./sidecar.ts";

const text = fixture("motor.analysis.json");
const json = JSON.parse(text) as Record<string, unknown>;
const variant = (changes: Record<string, unknown>) => JSON.stringify({ ...json, ...changes });

describe("parseAnalysisSidecar", () => {
  it("reads the fixture, lower-casing the hashes", () => {
    const read = parseAnalysisSidecar(text);
    expect(read).toEqual({
      ok: true,
      value: {
        elfSha256: "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90",
        csvSha256: json.csv_sha256,
        configSha256: json.config_sha256,
        clockHz: 64_000_000,
        model: "cortex-m4 pipeline",
        includeProfilerHooks: true,
      },
    });
  });

  it.each([
    { name: "a byte-order mark", text: "\uFEFF" + text, model: "cortex-m4 pipeline", hooks: true },
    {
      name: "a model that is no text and hooks given as 1",
      text: variant({ model: 7, include_profiler_hooks: 1 }),
      model: "",
      hooks: false,
    },
  ])("accepts $name", ({ text: t, model, hooks }) => {
    const read = parseAnalysisSidecar(t);
    expect(read.ok && [read.value.model, read.value.includeProfilerHooks]).toEqual([model, hooks]);
  });

  const kind = 'Not a static timing analysis sidecar (analysis_kind must be "static_timing_estimate").';
  it.each([
    { name: "not JSON", text: "{", error: "Analysis sidecar is not valid JSON." },
    { name: "an array", text: "[]", error: kind },
    { name: "another kind", text: variant({ analysis_kind: "coverage" }), error: kind },
    {
      name: "schema version as text",
      text: variant({ schema_version: "1" }),
      error: "Unsupported analysis sidecar schema_version.",
    },
    {
      name: "schema version 2",
      text: variant({ schema_version: 2 }),
      error: "Unsupported analysis sidecar schema_version.",
    },
    {
      name: "fractional clock",
      text: variant({ cpu_clock_hz: 16000000.5 }),
      error: "Analysis sidecar has an invalid cpu_clock_hz.",
    },
    { name: "zero clock", text: variant({ cpu_clock_hz: 0 }), error: "Analysis sidecar has an invalid cpu_clock_hz." },
    {
      name: "short ELF hash",
      text: variant({ elf_sha256: "abc" }),
      error: "Analysis sidecar has an invalid elf_sha256.",
    },
    {
      name: "missing CSV hash",
      text: variant({ csv_sha256: undefined }),
      error: "Analysis sidecar has an invalid csv_sha256.",
    },
    {
      name: "config hash with a non-hex digit",
      text: variant({ config_sha256: "g".repeat(64) }),
      error: "Analysis sidecar has an invalid config_sha256.",
    },
  ])("refuses $name", ({ text: t, error }) => {
    expect(parseAnalysisSidecar(t)).toEqual(fail(error));
  });
});

describe("checkSidecarCsv", () => {
  const sidecar = (parseAnalysisSidecar(text) as { ok: true; value: AnalysisSidecar }).value;
  const csvHash = createHash("sha256").update(fixture("motor.wcet.csv")).digest("hex");
  const other = "0".repeat(64);

  it.each([
    {
      name: "no sidecar",
      side: null,
      hash: csvHash,
      want: {
        state: "unavailable",
        label: "No analysis sidecar",
        detail: "Load the matching .analysis.json to verify the CSV, build and clock.",
      },
    },
    {
      name: "no digest service",
      side: sidecar,
      hash: null,
      want: {
        state: "unavailable",
        label: "CSV hash unavailable",
        detail: "SHA-256 is unavailable in this browser context.",
      },
    },
    {
      name: "the analysed CSV",
      side: sidecar,
      hash: csvHash,
      want: {
        state: "match",
        label: "Sidecar matches CSV",
        detail: `CSV SHA-256 ${csvHash.slice(0, 12)}…; sidecar ${csvHash.slice(0, 12)}…. The CSV is the file that was analysed.`,
      },
    },
    {
      name: "another CSV",
      side: sidecar,
      hash: other,
      want: {
        state: "mismatch",
        label: "Sidecar CSV mismatch",
        detail: `CSV SHA-256 000000000000…; sidecar ${csvHash.slice(0, 12)}…. The CSV was modified or belongs to a different analysis.`,
      },
    },
  ])("$name", ({ side, hash, want }) => {
    expect(checkSidecarCsv(side, hash)).toEqual(want);
  });
});
