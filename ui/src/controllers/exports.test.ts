import { describe, expect, it, vi } from "vitest";

import type { AppState } from "../core/state.ts";
import { decodedStream, kDistinctCounters, record, snapshot } from "../model/testing/records.ts";
import type { DecodedStream, ParsedDump } from "../model/formats/records.ts";
import { concat, event } from "../model/testing/bytes.ts";
import { traceNestingViolations } from "../model/exports/trace_nesting.ts";
import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { decodeStreamFallback } from "../model/formats/prof_stream/decoder.ts";
import { exportBinary, exportQuick, exportWithName, submitExportDialog } from "./exports.ts";
import { testContext, type TestContext } from "./test_support.ts";

const kDemoSession = 2462554288;

function withSession(
  ctx: TestContext,
  current: ParsedDump | null,
  stream: DecodedStream | null = null,
  patch: (s: AppState) => AppState = (s) => s,
): void {
  ctx.store.setState((s) => patch({ ...s, session: { ...s.session, currentDump: current, streamData: stream } }));
}

function context(options: { confirm?: boolean; download?: () => Promise<void> } = {}) {
  const confirm = vi.fn((_text: string) => Promise.resolve(options.confirm ?? true));
  const ctx = testContext({}, { services: { confirm, ...(options.download ? { download: options.download } : {}) } });
  vi.useFakeTimers({ toFake: ["setTimeout"] });
  return {
    ctx,
    confirm,
    downloads: (ctx.services as unknown as { downloads: { name: string; mime: string; data: unknown }[] }).downloads,
  };
}

async function settle<T>(promise: Promise<T>): Promise<T> {
  await vi.runAllTimersAsync();
  return promise;
}

const stream = decodedStream([], { framesReceived: 3, framesValid: 2, framesCrcError: 1 });

describe("quick exports", () => {
  it("saves CSV under its default name and names the format and the bare session id", async () => {
    const { ctx, downloads } = context();
    withSession(ctx, snapshot([record({ functionName: "main" })], { ...kDistinctCounters, sessionId: kDemoSession }));
    expect(await settle(exportQuick(ctx, "csv"))).toEqual({ kind: "exported", fileName: "profiler_92c798b0.csv" });
    expect(downloads.map((d) => [d.name, d.mime])).toEqual([["profiler_92c798b0.csv", "text/csv"]]);
    expect(String(downloads[0]?.data)).toMatch(/^function,function_address,/);
    expect(ctx.state().feedback.status).toBe("Exported csv for session 92c798b0.");
  });

  it("saves the binary snapshot and says how many bytes", async () => {
    const { ctx, downloads } = context();
    withSession(ctx, snapshot([record(), record()], { ...kDistinctCounters, sessionId: kDemoSession }));
    await settle(exportBinary(ctx));
    expect(downloads[0]).toMatchObject({ name: "profiler_capture_92c798b0.bin", mime: "application/octet-stream" });
    expect(ctx.state().feedback.status).toBe("Exported PROF-BIN v5 binary (132 bytes with CRC-32 trailer)");
  });

  it.each([
    [
      "no snapshot, binary",
      (c: TestContext) => exportBinary(c),
      null,
      "Load or capture a snapshot before exporting binary telemetry.",
    ],
    ["no snapshot", (c: TestContext) => exportQuick(c, "csv"), null, "Load or capture a snapshot before exporting."],
    [
      "no stream",
      (c: TestContext) => exportQuick(c, "perfetto"),
      snapshot([record()], kDistinctCounters),
      "Load a timeline stream before exporting Perfetto.",
    ],
  ])("declines with %s", async (_name, run, current, status) => {
    const { ctx, downloads } = context();
    withSession(ctx, current);
    expect(await settle(run(ctx))).toEqual({ kind: "declined" });
    expect(downloads).toEqual([]);
    expect(ctx.state().feedback.status).toBe(status);
  });

  it("asks before exporting a salvaged snapshot; declining writes nothing and keeps the status", async () => {
    const { ctx, confirm, downloads } = context({ confirm: false });
    const salvaged = { ...snapshot([record()], { ...kDistinctCounters, recordCount: 10 }, false), salvaged: true };
    withSession(ctx, salvaged);
    const before = ctx.state().feedback.status;
    expect(await settle(exportQuick(ctx, "markdown"))).toEqual({ kind: "declined" });
    expect(confirm).toHaveBeenCalledWith(
      expect.stringMatching(
        /^Snapshot payload CRC failed or is unavailable\. Only 1 of 10 declared records were recovered\. Salvage mode was enabled.*\n\nSome export formats do not preserve integrity warnings\. .*\n\nContinue exporting\?$/s,
      ),
    );
    expect(downloads).toEqual([]);
    expect(ctx.state().feedback.status).toBe(before);
  });

  it("lists the snapshot and the timeline warnings in one confirmation before a trace export only", async () => {
    const { ctx, confirm } = context({ confirm: false });
    withSession(ctx, snapshot([record()], { ...kDistinctCounters, recordCount: 2 }), stream);
    await settle(exportQuick(ctx, "perfetto"));
    expect(confirm.mock.calls[0]?.[0]).toMatch(
      /^Snapshot payload CRC verified\. Only 1 of 2 declared records were recovered\.\nTimeline integrity: 1 CRC-error frames, /,
    );
    await settle(exportQuick(ctx, "csv"));
    expect(confirm.mock.calls[1]?.[0]).not.toMatch(/Timeline integrity/);
  });

  it("writes the session's stream as a trace at the snapshot's clock, named by the loaded symbols", async () => {
    const { ctx, downloads } = context();
    // Context 1: f (0x101, Thumb) calls g (0x200); g's breach is reported as it returns; then f returns.
    const events = decodeStreamFallback(
      concat(
        event(1, 168, 0x101, 1),
        event(1, 168, 0x200, 1),
        event(2, 168, 0x200, 1),
        event(7, 0, 0x200, 1),
        event(2, 168, 0x101, 1),
      ),
    ).events;
    withSession(
      ctx,
      snapshot([record()], { ...kDistinctCounters, frequency: 168_000_000 }),
      { events, stats: { ...stream.stats, framesCrcError: 0 } },
      (s) => ({
        ...s,
        symbols: {
          ...s.symbols,
          loaded: new Map([
            [0x200, { name: "g" }],
            [0x100, { name: "f" }],
          ]),
        },
      }),
    );
    await settle(exportQuick(ctx, "perfetto"));
    expect(downloads[0]).toMatchObject({ name: "profiler_2a.perfetto.json", mime: "application/json" });
    const trace = JSON.parse(String(downloads[0]?.data)) as {
      traceEvents: { ph: string; name: string; ts: number; dur?: number }[];
    };
    expect(trace.traceEvents.filter((e) => e.ph !== "M").map((e) => [e.ph, e.name, e.ts, e.dur])).toEqual([
      ["X", "g", 2, 1],
      ["i", "SLA BREACH: g", 3, undefined],
      ["X", "f", 1, 3],
    ]);
    expect(traceNestingViolations(trace.traceEvents)).toEqual([]);
    expect(ctx.state().feedback.status).toBe("Exported perfetto for session 2a.");
  });

  it("shows a refused telemetry export as an operation error with the reason", async () => {
    const { ctx, downloads } = context();
    withSession(ctx, snapshot([record()], { ...kDistinctCounters, version: 2 }));
    expect(await settle(exportQuick(ctx, "json"))).toMatchObject({ kind: "refused" });
    expect(downloads).toEqual([]);
    expect(ctx.state().feedback.error).toEqual({
      title: "Export refused",
      detail: "Generated downstream telemetry JSON failed v1 schema validation",
      guidance: expect.stringMatching(
        /^Telemetry schema v1 covers PROF-BIN versions 3 to 5; this snapshot is version 2\. profiler_2a\.telemetry\.json was not written/,
      ),
    });
  });

  it("reports a failed download instead of an Exported status", async () => {
    const { ctx } = context({ download: () => Promise.reject(new Error("No space left on device")) });
    withSession(ctx, snapshot([record()], kDistinctCounters));
    expect(await settle(exportQuick(ctx, "csv"))).toEqual({ kind: "failed", error: "No space left on device" });
    expect(ctx.state().feedback.status).toBe("Export failed: profiler_2a.csv: No space left on device");
    expect(ctx.state().exports.running).toBeNull();
  });

  it("marks the format as running while it is built and saved", async () => {
    let release!: () => void;
    const { ctx } = context({ download: () => new Promise<void>((resolve) => (release = resolve)) });
    withSession(ctx, snapshot([record()], kDistinctCounters));
    const pending = exportQuick(ctx, "csv");
    await vi.runAllTimersAsync();
    expect(ctx.state().exports.running).toBe("csv");
    expect(ctx.state().feedback.status).toBe("Writing profiler_2a.csv…");
    release();
    await pending;
    expect(ctx.state().exports.running).toBeNull();
  });
});

describe("exports from the dialog", () => {
  function openDialog(ctx: TestContext, patch: Partial<AppState["exports"]>): void {
    ctx.store.setState((s) => ({
      ...s,
      dialogs: { ...s.dialogs, exportDialog: true },
      exports: { ...s.exports, ...patch },
    }));
  }

  it("names the file from the typed text and reports it with the 0x session id, then closes", async () => {
    const { ctx, downloads } = context();
    withSession(ctx, snapshot([record()], { ...kDistinctCounters, sessionId: kDemoSession }));
    openDialog(ctx, { format: "json", fileName: " nightly ", nameEdited: true });
    expect(await settle(submitExportDialog(ctx))).toEqual({ kind: "exported", fileName: "nightly.telemetry.json" });
    expect(downloads[0]).toMatchObject({ name: "nightly.telemetry.json", mime: "application/json" });
    expect(ctx.state().feedback.status).toBe("Exported nightly.telemetry.json for session 0x92c798b0.");
    expect(ctx.state().dialogs.exportDialog).toBe(false);
  });

  it("uses the default name until the name is edited, and says the binary size and name", async () => {
    const { ctx, downloads } = context();
    withSession(ctx, snapshot([record()], kDistinctCounters));
    openDialog(ctx, { format: "bin", fileName: "stale", nameEdited: false });
    await settle(submitExportDialog(ctx));
    expect(downloads[0]?.name).toBe("profiler_2a.bin");
    expect(ctx.state().feedback.status).toBe(
      "Exported PROF-BIN v5 binary (84 bytes with CRC-32 trailer) as profiler_2a.bin",
    );
  });

  it("stays open with the reason when telemetry is refused, leaving the status line alone", async () => {
    const { ctx, downloads } = context();
    withSession(ctx, snapshot([record()], { ...kDistinctCounters, version: 2 }));
    openDialog(ctx, { format: "json" });
    const before = ctx.state().feedback.status;
    expect(await settle(submitExportDialog(ctx))).toMatchObject({ kind: "refused" });
    expect(downloads).toEqual([]);
    expect(ctx.state().dialogs.exportDialog).toBe(true);
    expect(ctx.state().exports.error).toBe(
      "Downstream Telemetry JSON was not written: Generated downstream telemetry JSON failed v1 schema validation. Telemetry schema v1 covers PROF-BIN versions 3 to 5; this snapshot is version 2.",
    );
    expect(ctx.state().feedback).toMatchObject({ status: before, error: null });
  });

  it("stays open with the reason when the download fails", async () => {
    const { ctx } = context({ download: () => Promise.reject("blocked") });
    withSession(ctx, snapshot([record()], kDistinctCounters));
    openDialog(ctx, { format: "csv" });
    await settle(submitExportDialog(ctx));
    expect(ctx.state().dialogs.exportDialog).toBe(true);
    expect(ctx.state().exports.error).toBe("Saving profiler_2a.csv failed: blocked");
    expect(ctx.state().feedback.status).toBe("Export failed: profiler_2a.csv: blocked");
  });

  it("closes when the user declines the integrity confirmation", async () => {
    const { ctx, downloads } = context({ confirm: false });
    withSession(ctx, snapshot([record()], { ...kDistinctCounters }, false));
    openDialog(ctx, { format: "csv" });
    expect(await settle(submitExportDialog(ctx))).toEqual({ kind: "declined" });
    expect(downloads).toEqual([]);
    expect(ctx.state().dialogs.exportDialog).toBe(false);
  });

  it("writes a binary that the page's reader gives back record for record", async () => {
    const { ctx, downloads } = context();
    const source = snapshot(
      [
        record({
          fnAddress: 0x08000101,
          callerSite: 0x08000200,
          callCount: 7,
          totalCycles: 2 ** 40 + 3,
          minCycles: 5,
          maxCycles: 900,
        }),
      ],
      { ...kDistinctCounters, sessionId: 0xabc },
    );
    withSession(ctx, source);
    await settle(exportWithName(ctx, "bin", "x.bin"));
    const parsed = parseDumpFallback(downloads[0]?.data as Uint8Array);
    if (!parsed.ok) throw new Error(parsed.error);
    const back = parsed.value;
    expect(back.header).toMatchObject({ version: 5, sessionId: 0xabc, frequency: 168_000_000 });
    expect(
      back.records.map((r) => [r.fnAddress, r.callerSite, r.callCount, r.totalCycles, r.minCycles, r.maxCycles]),
    ).toEqual([[0x08000101, 0x08000200, 7, 2 ** 40 + 3, 5, 900]]);
  });
});
