import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { buildPerfettoTrace, exportPerfettoTrace, type TraceEvent, type TraceSpan } from "./perfetto_trace.ts";
import { traceNestingViolations } from "./trace_nesting.ts";

const kLanes = {
  ctx0: { laneId: "ctx-0", laneName: "Bare-Metal / Main", laneCategory: "task" },
  ctx2: { laneId: "ctx-2", laneName: "Task #2", laneCategory: "task" },
  isr: { laneId: "isr-lane", laneName: "Interrupts (ISR)", laneCategory: "isr" },
  sync: { laneId: "sync-lane", laneName: "Kernel Sync / Mutex", laneCategory: "sync" },
  sleep: { laneId: "sleep-lane", laneName: "Low-Power / WFI", laneCategory: "sleep" },
} as const;

function span(lane: keyof typeof kLanes, label: string, start: number, end: number, isSlaBreach = false): TraceSpan {
  return {
    ...kLanes[lane],
    label,
    startTicks: start,
    endTicks: end,
    durationTicks: isSlaBreach ? 200 : Math.max(1, end - start),
    isSlaBreach,
  };
}

function threadNames(events: TraceEvent[]): [number, string][] {
  return events
    .filter((e) => e.ph === "M" && e.name === "thread_name")
    .map((e) => [e.tid, (e as { args: { name: string } }).args.name]);
}

describe("buildPerfettoTrace", () => {
  it("gives lanes thread ids in order of first appearance and writes complete events", () => {
    const doc = buildPerfettoTrace(
      [span("ctx2", "f", 10, 20), span("isr", "IRQ #3", 12, 14), span("ctx0", "g", 30, 40), span("ctx2", "h", 50, 60)],
      0,
    );
    expect(doc.displayTimeUnit).toBe("ns");
    expect(doc.traceEvents.slice(0, 4)).toEqual([
      { name: "process_name", ph: "M", pid: 1, tid: 0, args: { name: "Celqor" } },
      { name: "thread_name", ph: "M", pid: 1, tid: 1, args: { name: "Task #2" } },
      { name: "thread_name", ph: "M", pid: 1, tid: 2, args: { name: "Interrupts (ISR)" } },
      { name: "thread_name", ph: "M", pid: 1, tid: 3, args: { name: "Bare-Metal / Main" } },
    ]);
    expect(doc.traceEvents.slice(4)).toEqual([
      { name: "f", cat: "task", ph: "X", pid: 1, tid: 1, ts: 10, dur: 10 },
      { name: "IRQ #3", cat: "isr", ph: "X", pid: 1, tid: 2, ts: 12, dur: 2 },
      { name: "g", cat: "task", ph: "X", pid: 1, tid: 3, ts: 30, dur: 10 },
      { name: "h", cat: "task", ph: "X", pid: 1, tid: 1, ts: 50, dur: 10 },
    ]);
  });

  it("converts ticks to microseconds with the clock", () => {
    const [, , e] = buildPerfettoTrace([span("ctx0", "f", 168, 336)], 168_000_000).traceEvents;
    expect(e).toMatchObject({ ts: 1, dur: 1 });
  });

  it("writes an SLA marker as an instant at the breach, never overlapping the function it flags", () => {
    // f runs 100..250 and the breach is reported at 250: as a 200-tick span it would reach back to 50.
    const doc = buildPerfettoTrace(
      [
        span("ctx0", "f", 100, 250),
        span("ctx0", "SLA BREACH: f", 50, 250, true),
        span("ctx0", "SLA BREACH: g", 0, 40, true),
      ],
      0,
    );
    expect(doc.traceEvents.slice(2)).toEqual([
      { name: "f", cat: "task", ph: "X", pid: 1, tid: 1, ts: 100, dur: 150 },
      { name: "SLA BREACH: f", cat: "task", ph: "i", s: "t", pid: 1, tid: 1, ts: 250, args: { sla_breach: true } },
      { name: "SLA BREACH: g", cat: "task", ph: "i", s: "t", pid: 1, tid: 1, ts: 40, args: { sla_breach: true } },
    ]);
    expect(doc.traceEvents.filter((e) => "args" in e && e.ph !== "M" && e.ph !== "i")).toEqual([]);
  });

  it("gives the sync waits of each context their own thread", () => {
    const doc = buildPerfettoTrace(
      [
        span("sync", "Wait 0x1A (Task #1)", 10, 30),
        span("sync", "Wait 0x1A (Idle (low))", 20, 40),
        span("sync", "Wait 0x2B (Task #1)", 35, 50),
      ],
      0,
    );
    expect(threadNames(doc.traceEvents)).toEqual([
      [1, "Kernel Sync / Mutex · Task #1"],
      [2, "Kernel Sync / Mutex · Idle (low)"],
    ]);
    expect(doc.traceEvents.slice(3).map((e) => e.tid)).toEqual([1, 2, 1]);
  });

  it("moves what cannot nest to an overflow thread of its lane", () => {
    // One context waiting on two objects at once; interrupts of two contexts crossing on one lane.
    const doc = buildPerfettoTrace(
      [
        span("sync", "Wait 0x1 (Task #1)", 10, 30),
        span("sync", "Wait 0x2 (Task #1)", 20, 40),
        span("isr", "IRQ #1", 100, 200),
        span("isr", "IRQ #2", 150, 250),
        span("isr", "IRQ #3", 160, 170),
      ],
      0,
    );
    expect(threadNames(doc.traceEvents)).toEqual([
      [1, "Kernel Sync / Mutex · Task #1"],
      [2, "Interrupts (ISR)"],
      [3, "Kernel Sync / Mutex · Task #1 (2)"],
      [4, "Interrupts (ISR) (2)"],
    ]);
    expect(doc.traceEvents.slice(5).map((e) => [e.name, e.tid])).toEqual([
      ["Wait 0x1 (Task #1)", 1],
      ["Wait 0x2 (Task #1)", 3],
      ["IRQ #1", 2],
      ["IRQ #2", 4],
      ["IRQ #3", 2],
    ]);
    expect(traceNestingViolations(doc.traceEvents)).toEqual([]);
  });

  it("keeps a one-tick span at the end of its parent on the parent's thread", () => {
    // ENTER f 100, ENTER g 150, EXIT 150, EXIT 150: g is 150..151, f 100..150; they touch.
    const doc = buildPerfettoTrace([span("ctx0", "g", 150, 150), span("ctx0", "f", 100, 150)], 168_000_000);
    expect(doc.traceEvents.slice(2).map((e) => e.tid)).toEqual([1, 1]);
    expect(traceNestingViolations(doc.traceEvents)).toEqual([]);
  });

  it("writes times whose sums are exact, so back-to-back spans touch without overlapping", () => {
    // Short spans far from 0, and spans each longer than all the time before them.
    const spans = Array.from({ length: 500 }, (_, i) => span("ctx0", `f${i}`, 7 * i + 3, 7 * i + 10));
    for (let i = 0, start = 3503; i < 20; i++) {
      const end = start * 3 + 11 + i;
      spans.push(span("ctx0", `g${i}`, start, end));
      start = end;
    }
    const parsed = JSON.parse(exportPerfettoTrace(spans, 168_000_000)) as {
      traceEvents: { ph: string; ts: number; dur: number }[];
    };
    const x = parsed.traceEvents.filter((e) => e.ph === "X");
    for (let i = 1; i < x.length; i++) expect((x[i - 1]?.ts ?? 0) + (x[i - 1]?.dur ?? 0)).toBe(x[i]?.ts);
    expect(traceNestingViolations(parsed.traceEvents)).toEqual([]);
  });

  it("nests on every thread for any spans", () => {
    const lanes = Object.keys(kLanes) as (keyof typeof kLanes)[];
    const arbitrarySpan = fc.record({
      lane: fc.constantFrom(...lanes),
      ctx: fc.constantFrom("Task #1", "Task #2"),
      start: fc.integer({ min: 0, max: 2000 }),
      length: fc.integer({ min: 0, max: 300 }),
      sla: fc.boolean(),
    });
    fc.assert(
      fc.property(
        fc.array(arbitrarySpan, { maxLength: 60 }),
        fc.constantFrom(0, 168_000_000, 16_000_000, 3),
        (raw, frequency) => {
          const spans = raw.map((r, i) =>
            span(
              r.lane,
              r.lane === "sync" ? `Wait 0x${i} (${r.ctx})` : `s${i}`,
              r.start,
              r.start + r.length,
              r.sla && r.lane.startsWith("ctx"),
            ),
          );
          const text = exportPerfettoTrace(spans, frequency);
          const parsed = JSON.parse(text) as { traceEvents: TraceEvent[] };
          expect(traceNestingViolations(parsed.traceEvents)).toEqual([]);
          expect(parsed.traceEvents.filter((e) => e.ph !== "M")).toHaveLength(spans.length);
        },
      ),
    );
  });
});

describe("traceNestingViolations", () => {
  it("finds two complete events that cross on one thread, and only those", () => {
    const events = [
      { name: "a", ph: "X", pid: 1, tid: 1, ts: 0, dur: 10 },
      { name: "b", ph: "X", pid: 1, tid: 1, ts: 5, dur: 10 },
      { name: "c", ph: "X", pid: 1, tid: 2, ts: 5, dur: 10 },
      { name: "d", ph: "X", pid: 1, tid: 1, ts: 20, dur: 1 },
    ];
    expect(traceNestingViolations(events)).toEqual(['thread 1:1: "b" at 5 overlaps "a" ending at 10']);
  });
});
