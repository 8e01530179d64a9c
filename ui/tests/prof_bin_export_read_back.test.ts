// The binary export read back: each fixture dump is decoded, written as PROF-BIN v5 and decoded
// again, by the page's reader and (when a build of the harness is found) by the back end's
// parse_dump_bytes through celqor-ipc. Both must give the original records, counters and estimates.
import { readFileSync } from "node:fs";
import path from "node:path";

import { describe, expect, it } from "vitest";

import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import { parseDumpFallback } from "../src/model/formats/prof_bin/reader.ts";
import type { ParsedDump } from "../src/model/formats/records.ts";
import { callHarness, harness, repo } from "./harness.ts";
const fixtures = [
  "v2_one_record.bin",
  "v3_flag_bit0_no_block.bin",
  "v4_overheads.bin",
  "v5_extended_block.bin",
  "v5_random_bucket_edges.bin",
  "v5_random_histograms.bin",
  "v5_records.bin",
];

function decode(bytes: Uint8Array): ParsedDump {
  const parsed = parseDumpFallback(bytes);
  if (!parsed.ok) throw new Error(parsed.error);
  return parsed.value;
}

/** What survives the binary format: counters, records and their estimates, not names or metadata. */
function essentials(dump: ParsedDump) {
  const h = dump.header;
  return {
    header: [
      h.frequency,
      h.droppedFunctions,
      h.stackOverflows,
      h.unmatchedExits,
      h.staleFrames,
      h.contextOverflows,
      h.timeMode,
      h.probeOverhead,
      h.nestedOverhead,
      h.sessionId,
    ],
    records: dump.records.map((r) => ({
      fnAddress: r.fnAddress,
      callCount: r.callCount,
      totalCycles: r.totalCycles,
      minCycles: r.minCycles,
      maxCycles: r.maxCycles,
      avgCycles: r.avgCycles,
      jitterCycles: r.jitterCycles,
      p50Cycles: r.p50Cycles,
      p99Cycles: r.p99Cycles,
      stddevCycles: r.stddevCycles,
    })),
  };
}

const ipc = harness();

describe.each(fixtures)("%s written as PROF-BIN v5", (name) => {
  const original = decode(new Uint8Array(readFileSync(path.join(repo, "testdata/dump", name))));
  const written = writeProfBinV5(original);

  it("reads back through the page's reader with the same records", () => {
    const back = decode(written);
    expect(back.header.version).toBe(5);
    expect(back.crcValid).toBe(true);
    expect(essentials(back)).toEqual(essentials(original));
    // Versions before 5 carry no caller sites or buckets; version 5 keeps them.
    if (original.header.version === 5) {
      expect(back.records.map((r) => [r.callerSite, r.buckets])).toEqual(
        original.records.map((r) => [r.callerSite, r.buckets]),
      );
    }
  });

  it.skipIf(ipc === null)("reads back through parse_dump_bytes with the same records", () => {
    const answer = callHarness(ipc as string, "parse_dump_bytes", { bytes: [...written], salvage: false });
    expect(answer.error).toBeUndefined();
    const back = answer.ok as ParsedDump;
    expect(back.crcValid).toBe(true);
    expect(essentials(back)).toEqual(essentials(original));
    expect(back.records.map((r) => [r.functionName, r.callerName, r.buckets])).toEqual(
      decode(written).records.map((r) => [r.functionName, r.callerName, r.buckets]),
    );
  });
});
