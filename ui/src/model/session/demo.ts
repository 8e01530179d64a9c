// The built-in simulator session: a Cortex-M4 RTOS firmware with three tasks and one interrupt,
// given as a fixed symbol table, a snapshot generator whose call counts grow with a tick counter, a
// baseline derived from the tick-0 snapshot, and a fixed event stream of six task cycles. Every value
// is deterministic so that views, exports and tests can rely on the exact figures.

import { estimatePercentile, estimateSigma } from "../analysis/estimators.ts";
import { eventColumnsOf } from "../formats/prof_stream/columns.ts";
import type { DecodedStream, MetricRecord, ParsedDump, ProfilerHeader, StreamEvent } from "../formats/records.ts";
import { STREAM_EVENT } from "../formats/prof_stream/event_types.ts";
import type { StreamEventName } from "../formats/prof_stream/event_types.ts";
import type { SymbolMap } from "../symbols/symbol_map.ts";
import type { DemoData } from "./session_store.ts";

/** The transport id of the simulator in the target panel. */
export const kDemoTransportId = "DEMO_RTOS";
export const kDemoTransportLabel = "Cortex-M4 RTOS Simulator";
/** Period of the live demo: each period the tick advances by one. */
export const kDemoTickMs = 650;

export interface DemoSymbol {
  readonly address: number;
  readonly name: string;
  /** File, colon and line. */
  readonly source: string;
}

export const DEMO_SYMBOLS: readonly DemoSymbol[] = [
  { address: 0x08001000, name: "Task_MotorControl", source: "src/app/motor_task.c:48" },
  { address: 0x08001140, name: "FOC_ControlLoop", source: "src/control/foc_loop.c:112" },
  { address: 0x08001280, name: "ClarkePark_Transform", source: "src/control/math_dsp.c:64" },
  { address: 0x080013a0, name: "PID_ComputeTorque", source: "src/control/pid_regulator.c:89" },
  { address: 0x080014c0, name: "SVPWM_UpdateDuty", source: "src/drivers/pwm_tim1.c:155" },
  { address: 0x08002000, name: "Task_SafetyMonitor", source: "src/safety/safety_monitor.c:34" },
  { address: 0x08002120, name: "Safety_CheckCurrentBounds", source: "src/safety/safety_monitor.c:98" },
  { address: 0x08002260, name: "CRC32_VerifyState", source: "src/safety/crc_guard.c:42" },
  { address: 0x08003000, name: "Task_CanTelemetry", source: "src/comm/can_telemetry.c:71" },
  { address: 0x08003180, name: "CAN_PackFrame", source: "src/comm/can_fd_drv.c:204" },
  { address: 0x080032c0, name: "RingBuffer_Push", source: "src/lib/ring_buffer.c:53" },
  { address: 0x08004000, name: "ADC1_COMP_IRQHandler", source: "src/bsp/stm32_it.c:118" },
];

/** Task names by context id, for the timeline's lanes and the trace export while the demo is loaded. */
export const DEMO_TASK_NAMES: ReadonlyMap<number, string> = new Map([
  [0, "Idle / Bare-Metal"],
  [1, "Task_MotorControl (Prio 3)"],
  [2, "Task_SafetyMonitor (Prio 2)"],
  [3, "Task_CanTelemetry (Prio 1)"],
]);

const kSymbolByAddress: ReadonlyMap<number, DemoSymbol> = new Map(DEMO_SYMBOLS.map((s) => [s.address, s]));
const kAddressByName: ReadonlyMap<string, number> = new Map(DEMO_SYMBOLS.map((s) => [s.name, s.address]));

/** The demo symbols as a symbol map (a new map each call, so a caller may extend its copy). */
export function demoSymbolMap(): SymbolMap {
  return new Map(DEMO_SYMBOLS.map((s) => [s.address, { name: s.name, source: s.source }]));
}

function addressOf(name: string): number {
  const address = kAddressByName.get(name);
  if (address === undefined) throw new Error(`unknown demo symbol ${name}`);
  return address;
}

/** The demo's own name for an address without a symbol: no leading zeros, unlike dump placeholders. */
function hexName(address: number): string {
  return `0x${(address >>> 0).toString(16).toUpperCase()}`;
}

/** Arguments of one demo record. */
export interface DemoRecordSpec {
  fnAddress: number;
  callerSite: number;
  callCount: number;
  minCycles: number;
  maxCycles: number;
  avgCycles: number;
  buckets: readonly number[];
  budgetCycles: number;
  slaBreaches: number;
}

/** One record with the names, totals and estimates derived as for a decoded dump. */
export function buildDemoRecord(spec: DemoRecordSpec): MetricRecord {
  const fn = kSymbolByAddress.get(spec.fnAddress);
  const caller = kSymbolByAddress.get(spec.callerSite);
  const buckets = [...spec.buckets];
  return {
    fnAddress: spec.fnAddress,
    callerSite: spec.callerSite,
    functionName: fn ? fn.name : hexName(spec.fnAddress),
    callerName: spec.callerSite === 0 ? "<root>" : caller ? caller.name : hexName(spec.callerSite),
    sourceLocation: fn ? fn.source : "??:0",
    callCount: spec.callCount,
    totalCycles: Math.round(spec.callCount * spec.avgCycles),
    minCycles: spec.minCycles,
    maxCycles: spec.maxCycles,
    avgCycles: spec.avgCycles,
    jitterCycles: Math.max(0, spec.maxCycles - spec.minCycles),
    stddevCycles: estimateSigma(buckets, spec.minCycles, spec.maxCycles, spec.avgCycles),
    p50Cycles: estimatePercentile(buckets, spec.minCycles, spec.maxCycles, 50),
    p99Cycles: estimatePercentile(buckets, spec.minCycles, spec.maxCycles, 99),
    buckets,
    budgetCycles: spec.budgetCycles,
    slaBreaches: spec.slaBreaches,
  };
}

interface BaseRow {
  fn: string;
  caller: string | null;
  count: number;
  min: number;
  max: number;
  avg: number;
  buckets: readonly number[];
  budget: number;
  breaches: number;
}

// Call counts are those of tick 0; every other figure is the same at every tick.
const kBaseRows: readonly BaseRow[] = [
  {
    fn: "Task_MotorControl",
    caller: null,
    count: 2000,
    min: 840,
    max: 1920,
    avg: 1120,
    buckets: [0, 0, 0, 1420, 580, 0, 0, 0],
    budget: 2000,
    breaches: 0,
  },
  {
    fn: "FOC_ControlLoop",
    caller: "Task_MotorControl",
    count: 2000,
    min: 620,
    max: 1540,
    avg: 810,
    buckets: [0, 0, 120, 1590, 290, 0, 0, 0],
    budget: 1400,
    breaches: 2,
  },
  {
    fn: "ClarkePark_Transform",
    caller: "FOC_ControlLoop",
    count: 2000,
    min: 110,
    max: 210,
    avg: 142,
    buckets: [0, 0, 2000, 0, 0, 0, 0, 0],
    budget: 256,
    breaches: 0,
  },
  {
    fn: "PID_ComputeTorque",
    caller: "FOC_ControlLoop",
    count: 2000,
    min: 180,
    max: 490,
    avg: 238,
    buckets: [0, 0, 1650, 350, 0, 0, 0, 0],
    budget: 500,
    breaches: 0,
  },
  {
    fn: "SVPWM_UpdateDuty",
    caller: "FOC_ControlLoop",
    count: 2000,
    min: 95,
    max: 184,
    avg: 126,
    buckets: [0, 0, 2000, 0, 0, 0, 0, 0],
    budget: 220,
    breaches: 0,
  },
  {
    fn: "Task_SafetyMonitor",
    caller: null,
    count: 500,
    min: 410,
    max: 980,
    avg: 540,
    buckets: [0, 0, 0, 500, 0, 0, 0, 0],
    budget: 1024,
    breaches: 0,
  },
  {
    fn: "Safety_CheckCurrentBounds",
    caller: "Task_SafetyMonitor",
    count: 500,
    min: 88,
    max: 195,
    avg: 118,
    buckets: [0, 0, 500, 0, 0, 0, 0, 0],
    budget: 250,
    breaches: 0,
  },
  {
    fn: "CRC32_VerifyState",
    caller: "Task_SafetyMonitor",
    count: 500,
    min: 260,
    max: 640,
    avg: 345,
    buckets: [0, 0, 0, 500, 0, 0, 0, 0],
    budget: 700,
    breaches: 0,
  },
  {
    fn: "Task_CanTelemetry",
    caller: null,
    count: 250,
    min: 320,
    max: 1480,
    avg: 615,
    buckets: [0, 0, 0, 215, 35, 0, 0, 0],
    budget: 1200,
    breaches: 1,
  },
  {
    fn: "CAN_PackFrame",
    caller: "Task_CanTelemetry",
    count: 250,
    min: 140,
    max: 460,
    avg: 245,
    buckets: [0, 0, 180, 70, 0, 0, 0, 0],
    budget: 512,
    breaches: 0,
  },
  {
    fn: "RingBuffer_Push",
    caller: "CAN_PackFrame",
    count: 500,
    min: 28,
    max: 74,
    avg: 42,
    buckets: [0, 440, 60, 0, 0, 0, 0, 0],
    budget: 100,
    breaches: 0,
  },
  {
    fn: "ADC1_COMP_IRQHandler",
    caller: null,
    count: 4000,
    min: 44,
    max: 138,
    avg: 68,
    buckets: [0, 2600, 1400, 0, 0, 0, 0, 0],
    budget: 160,
    breaches: 0,
  },
];

/** The call count at `tick`: base × (1 + 0.02 × tick), rounded half up, computed exactly. */
export function demoCallCount(base: number, tick: number): number {
  // base × (50 + tick) / 50 is an integer quotient or ends in .5 exactly, so rounding is exact.
  return Math.round((base * (50 + tick)) / 50);
}

function demoHeader(sessionId: number): ProfilerHeader {
  return {
    version: 5,
    recordCount: kBaseRows.length,
    frequency: 64_000_000,
    droppedFunctions: 0,
    stackOverflows: 0,
    unmatchedExits: 0,
    staleFrames: 0,
    contextOverflows: 0,
    timeMode: 1,
    timeModeName: "active",
    headerFlags: 1,
    headerSize: 128,
    probeOverhead: 14,
    nestedOverhead: 28,
    sessionId,
    extMetadata: {
      targetUuid: "32F407VG00A1B2C3D4E5F60718293A4B",
      elfChecksum: 0xd4a17e22,
      buildTimestamp: 1761428000,
      gitCommit: "92c798b4f18e2390a1b2c3d4e5f60718293a4b5c",
      compilerFlags: "-O2 -mcpu=cortex-m4 -finstrument-functions",
    },
    crashInfo: null,
  };
}

const kSnapshotSessionId = 0x92c798b0;
const kBaselineSessionId = 0x34445690;

/** The demo snapshot at `tick` (0, 1, 2, ...): a new object on every call. */
export function buildDemoSnapshot(tick: number): ParsedDump {
  const t = Number.isSafeInteger(tick) && tick > 0 ? tick : 0;
  const records = kBaseRows.map((row) =>
    buildDemoRecord({
      fnAddress: addressOf(row.fn),
      callerSite: row.caller === null ? 0 : addressOf(row.caller),
      callCount: demoCallCount(row.count, t),
      minCycles: row.min,
      maxCycles: row.max,
      avgCycles: row.avg,
      buckets: row.buckets,
      budgetCycles: row.budget,
      slaBreaches: row.breaches,
    }),
  );
  return { header: demoHeader(kSnapshotSessionId), records, trailerCrc32: 0x8f92c104, crcValid: true };
}

/**
 * The demo baseline: the tick-0 snapshot under its own session id with three records changed in
 * average, total, maximum and jitter only (histogram and estimates stay those of tick 0). Against it
 * the tick-0 snapshot has FOC_ControlLoop and PID_ComputeTorque slower and CRC32_VerifyState faster.
 */
export function buildDemoBaseline(): ParsedDump {
  const changes: ReadonlyMap<string, { avg: number; max: number }> = new Map([
    ["FOC_ControlLoop", { avg: 690, max: 1210 }],
    ["CRC32_VerifyState", { avg: 480, max: 890 }],
    ["PID_ComputeTorque", { avg: 210, max: 390 }],
  ]);
  const base = buildDemoSnapshot(0);
  const records = base.records.map((record) => {
    const change = changes.get(record.functionName);
    if (!change) return record;
    return {
      ...record,
      avgCycles: change.avg,
      totalCycles: Math.round(record.callCount * change.avg),
      maxCycles: change.max,
      jitterCycles: Math.max(0, change.max - record.minCycles),
    };
  });
  return { ...base, header: demoHeader(kBaselineSessionId), records };
}

type StreamStep = readonly [event: StreamEventName, ctx: number, delta: number, payload: number | string];

/** One task cycle of the stream; function payloads are names, turned into their addresses. */
function cycleSteps(r: number): StreamStep[] {
  const steps: StreamStep[] = [
    ["SWITCH", 1, 20, 1],
    ["ENTER", 1, 15, "Task_MotorControl"],
    ["ENTER", 1, 25, "FOC_ControlLoop"],
    ["ENTER", 1, 20, "ClarkePark_Transform"],
    ["EXIT", 1, 140, "ClarkePark_Transform"],
  ];
  if (r % 2 === 0) steps.push(["ISR_ENTER", 1, 12, 18], ["ISR_EXIT", 1, 75, 18]);
  steps.push(
    ["ENTER", 1, 18, "PID_ComputeTorque"],
    ["EXIT", 1, 235, "PID_ComputeTorque"],
    ["ENTER", 1, 16, "SVPWM_UpdateDuty"],
    ["EXIT", 1, 125, "SVPWM_UpdateDuty"],
  );
  if (r === 3) steps.push(["SLA_BREACH", 1, 180, "FOC_ControlLoop"]);
  steps.push(
    ["EXIT", 1, 40, "FOC_ControlLoop"],
    ["EXIT", 1, 30, "Task_MotorControl"],
    ["SWITCH", 2, 24, 2],
    ["ENTER", 2, 18, "Task_SafetyMonitor"],
    ["ENTER", 2, 22, "Safety_CheckCurrentBounds"],
    ["EXIT", 2, 115, "Safety_CheckCurrentBounds"],
    ["ENTER", 2, 20, "CRC32_VerifyState"],
    ["EXIT", 2, 340, "CRC32_VerifyState"],
    ["EXIT", 2, 25, "Task_SafetyMonitor"],
    ["SWITCH", 3, 22, 3],
    ["ENTER", 3, 18, "Task_CanTelemetry"],
    ["SYNC_WAIT", 3, 15, 0x20000400],
    ["SYNC_ACQUIRED", 3, 95, 0x20000400],
    ["ENTER", 3, 20, "CAN_PackFrame"],
    ["ENTER", 3, 15, "RingBuffer_Push"],
    ["EXIT", 3, 45, "RingBuffer_Push"],
    ["EXIT", 3, 190, "CAN_PackFrame"],
    ["SYNC_RELEASE", 3, 12, 0x20000400],
    ["EXIT", 3, 28, "Task_CanTelemetry"],
    ["SWITCH", 0, 16, 0],
    ["SLEEP_ENTER", 0, 10, 1],
    ["SLEEP_EXIT", 0, 260, 250],
  );
  return steps;
}

export const kDemoStreamCycles = 6;

/** The demo event stream: six task cycles, timestamps the running sum of the deltas from 0. */
export function buildDemoStream(): DecodedStream {
  const events: StreamEvent[] = [];
  let timestamp = 0;
  for (let r = 0; r < kDemoStreamCycles; r++) {
    for (const [name, ctx, delta, payload] of cycleSteps(r)) {
      timestamp += delta;
      events.push({
        eventType: STREAM_EVENT[name],
        eventName: name,
        ctxId: ctx,
        deltaTicks: delta,
        payload: typeof payload === "string" ? addressOf(payload) : payload,
        timestampTicks: timestamp,
      });
    }
  }
  return {
    events: eventColumnsOf(events),
    stats: { framesReceived: 6, framesValid: 6, framesCrcError: 0, droppedFrames: 0, corruptBytesSkipped: 0 },
  };
}

/** Everything a demo session starts from: the tick-0 snapshot, the baseline and the stream. */
export function buildDemoData(): DemoData {
  return { snapshot: buildDemoSnapshot(0), baseline: buildDemoBaseline(), stream: buildDemoStream() };
}
