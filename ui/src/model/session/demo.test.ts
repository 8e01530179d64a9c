import { streamEventList } from "../formats/prof_stream/columns.ts";
import { describe, expect, it } from "vitest";
import type { MetricRecord, ParsedDump } from "../formats/records.ts";
import {
  DEMO_SYMBOLS,
  DEMO_TASK_NAMES,
  buildDemoBaseline,
  buildDemoData,
  buildDemoRecord,
  buildDemoSnapshot,
  buildDemoStream,
  demoCallCount,
} from "./demo.ts";
import { createDemoSession } from "./session_store.ts";

function record(dump: ParsedDump, name: string): MetricRecord {
  const found = dump.records.find((r) => r.functionName === name);
  if (!found) throw new Error(`no record ${name}`);
  return found;
}

describe("demo snapshot", () => {
  it("derives totals, jitter and estimates of tick 0 as the estimators give them", () => {
    const motor = record(buildDemoSnapshot(0), "Task_MotorControl");
    expect(motor).toMatchObject({
      fnAddress: 0x08001000,
      callerSite: 0,
      callerName: "<root>",
      sourceLocation: "src/app/motor_task.c:48",
      callCount: 2000,
      totalCycles: 2240000,
      jitterCycles: 1080,
      p50Cycles: 969,
      p99Cycles: 1889,
      stddevCycles: 286,
      budgetCycles: 2000,
      slaBreaches: 0,
    });
  });

  it.each([
    // tick, base count, expected count
    [0, 2000, 2000],
    [1, 2000, 2040],
    [1, 500, 510],
    [1, 250, 255],
    [1, 4000, 4080],
    [25, 250, 375],
    [3, 250, 265],
    [50, 250, 500],
  ])("tick %i scales base count %i to %i", (tick, base, expected) => {
    expect(demoCallCount(base, tick)).toBe(expected);
  });

  it("grows counts and totals with the tick while histograms stay as at tick 0", () => {
    const push = record(buildDemoSnapshot(1), "RingBuffer_Push");
    expect(push.callCount).toBe(510);
    expect(push.totalCycles).toBe(21420);
    expect(push.buckets.reduce((a, b) => a + b, 0)).toBe(500);
    expect(push.callerSite).toBe(0x08003180);
    expect(push.callerName).toBe("CAN_PackFrame");
  });

  it("lists the twelve edges in table order under a version 5 header with metadata", () => {
    const snap = buildDemoSnapshot(0);
    expect(snap.records.map((r) => r.functionName)).toEqual(DEMO_SYMBOLS.map((s) => s.name));
    expect(snap.header).toMatchObject({
      version: 5,
      recordCount: 12,
      frequency: 64000000,
      timeModeName: "active",
      headerSize: 128,
      sessionId: 2462554288,
    });
    expect(snap.header.extMetadata?.elfChecksum).toBe(3567353378);
    expect(snap.header.crashInfo ?? null).toBeNull();
    expect(snap.trailerCrc32).toBe(2408759556);
    expect(snap.crcValid).toBe(true);
  });

  it("answers a new object on every call so identity marks a new snapshot", () => {
    const a = buildDemoSnapshot(2);
    const b = buildDemoSnapshot(2);
    expect(a).not.toBe(b);
    expect(a).toEqual(b);
  });

  it("names an address without a symbol in hexadecimal without leading zeros", () => {
    const r = buildDemoRecord({
      fnAddress: 0x0800abc0,
      callerSite: 0x10,
      callCount: 3,
      minCycles: 10,
      maxCycles: 5,
      avgCycles: 7.5,
      buckets: [3, 0, 0, 0, 0, 0, 0, 0],
      budgetCycles: 1,
      slaBreaches: 0,
    });
    expect(r).toMatchObject({ functionName: "0x800ABC0", callerName: "0x10", sourceLocation: "??:0" });
    expect(r.totalCycles).toBe(23); // 22.5 rounds half up
    expect(r.jitterCycles).toBe(0); // never negative
  });
});

describe("demo baseline", () => {
  it("changes only average, total, maximum and jitter of three edges", () => {
    const base = buildDemoBaseline();
    const tick0 = buildDemoSnapshot(0);
    expect(base.header.sessionId).toBe(876893840);
    const pid = record(base, "PID_ComputeTorque");
    expect(pid).toMatchObject({
      avgCycles: 210,
      totalCycles: 420000,
      maxCycles: 390,
      jitterCycles: 210,
      p99Cycles: 477,
    });
    expect(pid.p99Cycles).toBeGreaterThan(pid.maxCycles);
    expect(record(base, "FOC_ControlLoop")).toMatchObject({
      avgCycles: 690,
      totalCycles: 1380000,
      maxCycles: 1210,
      jitterCycles: 590,
    });
    expect(record(base, "CRC32_VerifyState")).toMatchObject({
      avgCycles: 480,
      totalCycles: 240000,
      maxCycles: 890,
      jitterCycles: 630,
    });
    const untouched = ["p50Cycles", "p99Cycles", "stddevCycles", "buckets", "minCycles", "callCount"] as const;
    for (const name of ["PID_ComputeTorque", "FOC_ControlLoop", "CRC32_VerifyState"]) {
      for (const key of untouched) expect(record(base, name)[key]).toEqual(record(tick0, name)[key]);
    }
    const changed = new Set(["PID_ComputeTorque", "FOC_ControlLoop", "CRC32_VerifyState"]);
    base.records.forEach((r, i) => {
      if (!changed.has(r.functionName)) expect(r).toEqual(tick0.records[i]);
    });
  });

  it("shows two edges slower than the baseline and CRC32_VerifyState faster", () => {
    const base = buildDemoBaseline();
    const current = buildDemoSnapshot(0);
    const slower = current.records.filter((r, i) => r.avgCycles > (base.records[i] as MetricRecord).avgCycles);
    const faster = current.records.filter((r, i) => r.avgCycles < (base.records[i] as MetricRecord).avgCycles);
    expect(slower.map((r) => r.functionName)).toEqual(["FOC_ControlLoop", "PID_ComputeTorque"]);
    expect(faster.map((r) => r.functionName)).toEqual(["CRC32_VerifyState"]);
  });
});

describe("demo stream", () => {
  const built = buildDemoStream();
  const stream = { ...built, events: streamEventList(built.events) };

  it("holds six cycles with the interrupt on even cycles and one breach in cycle 3", () => {
    expect(stream.events).toHaveLength(6 * 31 + 3 * 2 + 1);
    expect(stream.events.filter((e) => e.eventName === "ISR_ENTER")).toHaveLength(3);
    const breaches = stream.events.filter((e) => e.eventName === "SLA_BREACH");
    expect(breaches).toHaveLength(1);
    expect(breaches[0]).toMatchObject({ eventType: 7, ctxId: 1, deltaTicks: 180, payload: 0x08001140 });
    expect(stream.stats).toEqual({
      framesReceived: 6,
      framesValid: 6,
      framesCrcError: 0,
      droppedFrames: 0,
      corruptBytesSkipped: 0,
    });
  });

  it("runs timestamps as the sum of the deltas from 0", () => {
    expect(stream.events[0]).toMatchObject({
      eventType: 3,
      eventName: "SWITCH",
      ctxId: 1,
      deltaTicks: 20,
      payload: 1,
      timestampTicks: 20,
    });
    expect(stream.events[1]).toMatchObject({ eventType: 1, payload: 0x08001000, timestampTicks: 35 });
    let sum = 0;
    for (const e of stream.events) {
      sum += e.deltaTicks;
      expect(e.timestampTicks).toBe(sum);
    }
    expect(sum).toBe(6 * 1994 + 3 * 87 + 180);
    const last = stream.events[stream.events.length - 1];
    expect(last).toMatchObject({ eventType: 14, eventName: "SLEEP_EXIT", ctxId: 0, payload: 250 });
  });

  it("uses only contexts that have task names", () => {
    for (const e of stream.events) expect(DEMO_TASK_NAMES.has(e.ctxId)).toBe(true);
  });
});

describe("demo session", () => {
  it("is the same session when loaded twice", () => {
    const a = createDemoSession(buildDemoData());
    const b = createDemoSession(buildDemoData());
    expect(a).toEqual(b);
    expect(a.source).toBe("DEMO");
    expect(a.history).toEqual([]);
  });
});
