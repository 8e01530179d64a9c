import { describe, expect, it, vi } from "vitest";

import type { AppState } from "../core/state.ts";
import { applyStaticImport, initialStaticWcetState, readStaticFile } from "../model/analysis/static_wcet_results.ts";
import { exportFormats } from "../model/exports/export_formats.ts";
import { decodedStream, identifiedSnapshot, kDistinctCounters, record, snapshot } from "../model/testing/records.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { buildDemoData } from "../model/session/demo.ts";
import { createDemoSession } from "../model/session/session_store.ts";
import { buildExportContent } from "./export_content.ts";
import { exportQuick } from "./exports.ts";
import { testContext } from "./test_support.ts";

const kNow = new Date(Date.UTC(2025, 0, 1));

function state(current: ParsedDump, patch: (s: AppState) => AppState = (s) => s): AppState {
  const s = testContext().state();
  return patch({ ...s, session: { ...s.session, source: "HARDWARE", currentDump: current } });
}

function text(s: AppState, format: Parameters<typeof buildExportContent>[1]): string {
  const built = buildExportContent(s, format, kNow);
  if (!built.ok) throw new Error(built.error);
  return String(built.value.data);
}

describe("report content", () => {
  const records = [
    record({ functionName: "PID_ComputeTorque", maxCycles: 1200 }),
    record({ functionName: "FOC_ControlLoop", maxCycles: 900, fnAddress: 0x200 }),
  ];

  it("audits the page budgets and names the session source", () => {
    const s = state(snapshot(records, kDistinctCounters), (s) => ({
      ...s,
      settings: { ...s.settings, budgets: new Map([["PID_ComputeTorque", 1000]]) },
    }));
    const md = text(s, "markdown");
    expect(md).toContain("- Source: HARDWARE");
    expect(md).toContain("| PID\\_ComputeTorque | BREACH | 1000 | 1200 | -200 | 120.0% | celqor |");
    expect(text(s, "csv")).toContain(",1000,,"); // the budget merged into the records
    expect(md).not.toContain("Static estimate");
  });

  it("adds the static comparison and its note while a static input is loaded", () => {
    const imported = readStaticFile(
      "motor.wcet.csv",
      "function,max_cycles\nFOC_ControlLoop,1400\nSVPWM_UpdateDuty,150\n",
      null,
    );
    if (!imported.ok) throw new Error(imported.error);
    const s = state(snapshot(records, kDistinctCounters), (s) => ({
      ...s,
      staticWcet: { ...applyStaticImport(initialStaticWcetState, imported.value), clockText: "168000000" },
    }));
    const md = text(s, "markdown");
    expect(md).toContain("Report motor.wcet.csv; analysis clock 168,000,000 Hz.");
    expect(md).toContain("| FOC\\_ControlLoop | 900 | 1400 | 500 | WITHIN ESTIMATE |");
    expect(md).toContain("| SVPWM\\_UpdateDuty | — | 150 | — | NO MEASUREMENT |");
    expect(text(s, "html")).toContain("<h2>Static WCET Comparison Audit</h2>");
  });

  it("names the demo source and excludes its measurements from the static comparison", () => {
    const demo = buildDemoData();
    const imported = readStaticFile("m.csv", "function,max_cycles\nFOC_ControlLoop,1400\n", null);
    if (!imported.ok) throw new Error(imported.error);
    const s = state(demo.snapshot, (s) => ({
      ...s,
      session: createDemoSession(demo),
      staticWcet: applyStaticImport(initialStaticWcetState, imported.value),
    }));
    const md = text(s, "markdown");
    expect(md).toContain("- Source: Simulator demo (not real telemetry)");
    expect(md).toContain("| FOC\\_ControlLoop | — | 1400 | — | NO MEASUREMENT |");
    expect(md).toMatch(/\| \S+ \| \S+( \(fw \d+x\))? \| \d+ \| \d+ \| -?\d+ \| [\d.]+% \| firmware \|/);
  });
});

describe("visualiser content", () => {
  it("names the Speedscope profile after the session, whatever the file is called", () => {
    const s = state(
      snapshot(
        [
          record({ functionName: "main", totalCycles: 10 }),
          record({ functionName: "init", callerName: "main+0x10", callerSite: 0x44, totalCycles: 5 }),
        ],
        { ...kDistinctCounters, sessionId: 0x2a },
      ),
    );
    const profile = JSON.parse(text(s, "speedscope")) as {
      name: string;
      shared: { frames: { name: string }[] };
      profiles: { samples: number[][]; weights: number[] }[];
    };
    expect(profile.name).toBe("profiler_2a");
    expect(profile.shared.frames.map((f) => f.name)).toEqual(["main", "init"]);
    expect(profile.profiles[0]?.samples).toEqual([[0], [0, 1]]);
    expect(profile.profiles[0]?.weights).toEqual([10, 5]);
  });

  it("names the demo trace's lanes after its tasks and its spans after its symbols", () => {
    const demo = buildDemoData();
    const s = state(demo.snapshot, (s) => ({ ...s, session: createDemoSession(demo) }));
    const trace = JSON.parse(text(s, "perfetto")) as {
      traceEvents: { ph: string; name: string; args?: { name: string } }[];
    };
    const threads = trace.traceEvents.filter((e) => e.name === "thread_name").map((e) => e.args?.name);
    expect(threads).toContain("Task_MotorControl (Prio 3)");
    expect(trace.traceEvents.filter((e) => e.ph === "X").some((e) => e.name === "FOC_ControlLoop")).toBe(true);
  });

  it("says when the profile holds only part of a call tree too large to build", async () => {
    // Twelve functions that all call each other: the complete tree has billions of nodes.
    const names = Array.from({ length: 12 }, (_, i) => `f${i}`);
    const records = names.flatMap((fn, i) =>
      names
        .filter((c) => c !== fn)
        .map((caller, j) =>
          record({
            functionName: fn,
            fnAddress: 0x100 * (i + 1),
            callerName: caller,
            callerSite: 0x10000 + 0x100 * i + j,
          }),
        ),
    );
    const ctx = testContext();
    ctx.store.setState((s) => ({ ...s, session: { ...s.session, currentDump: snapshot(records, kDistinctCounters) } }));
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    const pending = exportQuick(ctx, "speedscope");
    await vi.runAllTimersAsync();
    await pending;
    expect(ctx.state().feedback.status).toMatch(
      /^Exported speedscope for session 2a\. The call tree was cut at 100,000 nodes, as in the Call Tree view; (more than )?[\d,]+ nodes are not in the profile\.$/,
    );
  }, 20_000);
});

describe("the page's facts about a snapshot and a stream", () => {
  // Symbols applied, salvage mode and CRC checking are shown beside the data, never written with it.
  it.each(exportFormats.map((f) => f.id))("stay out of the %s file", (format) => {
    const dump = identifiedSnapshot([record({ functionName: "main" })], kDistinctCounters);
    const stream = decodedStream([{ eventType: 1, ctxId: 1, deltaTicks: 10, payload: 0x100, timestampTicks: 10 }]);
    const identity = {
      name: "fw.elf",
      checksum: 1,
      sha256: "a".repeat(64),
      dwarfHandle: 3,
      hasDwarf: true,
      architecture: "Arm",
    };
    const plain = state(dump, (s) => ({ ...s, session: { ...s.session, streamData: stream } }));
    const marked = state({ ...dump, symbolInfo: { identity, count: 1 }, salvaged: true }, (s) => ({
      ...s,
      session: { ...s.session, streamData: { ...stream, crcUnchecked: true } },
    }));
    const written = (s: AppState) => {
      const built = buildExportContent(s, format, kNow);
      return built.ok ? built.value.data : built.error;
    };
    expect(written(marked)).toEqual(written(plain));
  });
});
