// Snapshots, symbols and static estimates for the comparison, call tree and static WCET tests: a
// small firmware with a baseline and a current run of the same build, as PROF-BIN v5 files with the
// extended metadata block, plus a JSON symbol file naming the functions.

import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { extMetadata, record, snapshot } from "../src/model/testing/records.ts";
import type { MetricRecord } from "../src/model/formats/records.ts";
import { dumpBytes } from "../src/model/testing/bytes.ts";

const here = path.dirname(fileURLToPath(import.meta.url));
export const staticFixtures = path.resolve(here, "../src/model/formats/static_wcet/fixtures");

export const kFunctions: readonly [string, number][] = [
  ["main", 0x08000100],
  ["init", 0x08000200],
  ["uart_send", 0x08000300],
  ["FOC_ControlLoop", 0x08000400],
  ["PID_ComputeTorque", 0x08000500],
  ["SVPWM_UpdateDuty", 0x08000600],
];

const addr = (name: string): number => (kFunctions.find(([n]) => n === name) as [string, number])[1];

interface EdgeSpec {
  fn: string;
  caller: string | null;
  /** Distance of the call site from the caller's start (0 unless two sites need telling apart). */
  offset?: number;
  calls: number;
  avg: number;
  max: number;
}

function records(specs: EdgeSpec[]): MetricRecord[] {
  return specs.map((s) =>
    record({
      fnAddress: addr(s.fn),
      // Call sites at the caller's own address name the caller exactly, with or without offsets.
      callerSite: s.caller === null ? 0 : addr(s.caller) + (s.offset ?? 0),
      callCount: s.calls,
      avgCycles: s.avg,
      totalCycles: s.avg * s.calls,
      minCycles: Math.round(s.avg / 2),
      maxCycles: s.max,
      buckets: [0, 0, Math.ceil(s.calls / 2), Math.floor(s.calls / 2), 0, 0, 0, 0],
    }),
  );
}

const base: EdgeSpec[] = [
  { fn: "main", caller: null, calls: 1, avg: 4000, max: 4000 },
  { fn: "init", caller: "main", calls: 1, avg: 2500, max: 2500 },
  { fn: "uart_send", caller: "init", calls: 40, avg: 90, max: 140 },
  { fn: "FOC_ControlLoop", caller: "main", calls: 2000, avg: 810, max: 1540 },
  { fn: "PID_ComputeTorque", caller: "FOC_ControlLoop", calls: 2000, avg: 238, max: 490 },
  { fn: "SVPWM_UpdateDuty", caller: "FOC_ControlLoop", calls: 2000, avg: 126, max: 184 },
  { fn: "uart_send", caller: "FOC_ControlLoop", calls: 200, avg: 95, max: 150 },
];

/** The current run: the PID step got 30 % slower on average; the rest is unchanged or faster. */
const current: EdgeSpec[] = base.map((s) => {
  if (s.fn === "PID_ComputeTorque") return { ...s, avg: 310, max: 520 };
  if (s.fn === "SVPWM_UpdateDuty") return { ...s, avg: 120, max: 180 };
  return s;
});

const kExt = extMetadata({
  targetUuid: "32F407VG00A1B2C3D4E5F60718293A4B",
  elfChecksum: 0xd4a17e22,
  gitCommit: "92c798b4f18e",
  compilerFlags: "-O2 -mcpu=cortex-m4",
});

export function baselineDump(): Buffer {
  return Buffer.from(
    dumpBytes(snapshot(records(base), { frequency: 64_000_000, sessionId: 0x1001, extMetadata: kExt })),
  );
}

/**
 * Same target and ELF, another git commit: a cross-build comparison that needs acknowledging. Its
 * clock is the baseline's unless another is given.
 */
export function currentDump(frequency = 64_000_000): Buffer {
  const ext = { ...kExt, gitCommit: "a1b2c3d4e5f6" };
  return Buffer.from(dumpBytes(snapshot(records(current), { frequency, sessionId: 0x1002, extMetadata: ext })));
}

export function symbolJson(): Buffer {
  return Buffer.from(
    JSON.stringify(kFunctions.map(([name, address]) => ({ name, address: "0x" + address.toString(16) }))),
  );
}

export function staticFile(name: string): Buffer {
  return readFileSync(path.join(staticFixtures, name));
}
