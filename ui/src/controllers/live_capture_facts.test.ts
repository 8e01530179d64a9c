// What the views, exports and workspace read about a live poll's snapshot (its symbols and their ELF,
// the build check, salvage mode) is what they read about a one-shot Capture of the same packet under
// the same settings, whichever of its records the poll shares with the snapshot shown before it; and
// a run kept from live capture shows the same when it is viewed again.

import { createHash } from "node:crypto";

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { createFakeServices } from "../core/services.ts";
import {
  selectBreachedFunctions,
  selectBudgetRows,
  selectBuildVerification,
  selectExportRefusals,
  selectSelectedRecord,
  selectStaticWcet,
  selectSymbolCount,
  selectViewSnapshot,
  snapshotIntegrityNote,
} from "../core/selectors.ts";
import type { AppState } from "../core/state.ts";
import { crc32 } from "../model/formats/crc32.ts";
import { RecordTable, tableOf } from "../model/formats/record_table.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { buildDump } from "../model/testing/bytes.ts";
import { elfColumnsAnswer, resolvedColumnsAnswer } from "../model/testing/columns.ts";
import type { DumpRecordSpec } from "../model/testing/bytes.ts";
import { captureSnapshot, installLiveCapture, toggleLiveCapture } from "./capture.ts";
import { connectTcp, harness } from "./capture_test_support.ts";
import type { Harness } from "./capture_test_support.ts";
import { exportBinary } from "./exports.ts";
import { changeAutoRetain, keepRun, selectRun } from "./history.ts";
import { importSymbols } from "./imports.ts";
import { fileOf } from "./test_support.ts";
import { collectWorkspace } from "./workspace.ts";

// Two builds of the firmware: the second renames the function at 0x08000140. The images are nm
// listings (the page reads them as such; the back end's fake adds nothing but a DWARF handle).
const kElf1 = new TextEncoder().encode("08000100 T main\n08000140 T isr\n08000180 T helper\n");
const kElf2 = new TextEncoder().encode("08000100 T main\n08000140 T isr_fast\n08000180 T helper\n");
const sha256 = (bytes: Uint8Array): string => createHash("sha256").update(bytes).digest("hex");

interface PacketSpec {
  elf?: Uint8Array;
  sessionId?: number;
  /** The first bucket of the record at 0x08000140. */
  bucket?: number;
  /** The caller site of the record at 0x08000140. */
  callerSite?: number;
}

/** A version 5 packet of three records, built by `elf` (its checksum in the extended block). */
function packet(spec: PacketSpec = {}): Uint8Array {
  const records: DumpRecordSpec[] = [
    { fn: 0x08000100, caller: 0, calls: 4, total: 400, min: 90, max: 110, buckets: [0, 4, 0, 0, 0, 0, 0, 0] },
    {
      fn: 0x08000140,
      caller: spec.callerSite ?? 0x08000111,
      calls: 3,
      total: 900,
      min: 250,
      max: 350,
      buckets: [spec.bucket ?? 1, 2, 0, 0, 0, 0, 0, 0],
    },
    { fn: 0x08000180, caller: 0x08000121, calls: 2, total: 60, min: 30, max: 30, buckets: [2, 0, 0, 0, 0, 0, 0, 0] },
  ];
  const elfChecksum = crc32(spec.elf ?? kElf1) >>> 0;
  return buildDump({ version: 5, flags: 1, sessionId: spec.sessionId ?? 0x5eed, ext: { elfChecksum }, records });
}

/** What the user does: open a firmware image, switch salvage mode, set the SLA budgets. */
type Step = (h: Harness) => unknown;

const openElf =
  (bytes: Uint8Array): Step =>
  (h) =>
    importSymbols(h.ctx, fileOf(bytes === kElf1 ? "fw.elf" : "fw2.elf", bytes));
const salvageOn: Step = (h) => {
  h.ctx.store.setState((s) => ({ ...s, target: { ...s.target, salvage: true } }));
};
const budgets =
  (entries: [string, number][]): Step =>
  (h) => {
    h.ctx.store.setState((s) => ({ ...s, settings: { ...s.settings, budgets: new Map(entries) } }));
  };

/** Static estimates whose analysis names the first build's image. */
function loadStaticEstimates(h: Harness): void {
  h.ctx.store.setState((s) => ({
    ...s,
    staticWcet: {
      ...s.staticWcet,
      input: { kind: "csv", name: "fw.csv", estimates: [{ functionName: "main", cycles: 120 }], csvSha256: null },
      sidecar: {
        name: "fw.analysis.json",
        data: {
          elfSha256: sha256(kElf1),
          csvSha256: "0".repeat(64),
          configSha256: "0".repeat(64),
          clockHz: 168_000_000,
          model: "",
          includeProfilerHooks: false,
        },
      },
    },
  }));
}

interface Target extends Harness {
  /** Answers the next capture request (now, or the one waiting) with `bytes`. */
  serve(bytes: Uint8Array): void;
  served(): number;
}

/** A page connected over TCP to a target that answers each capture with the packet served next. */
async function connectedPage(): Promise<Target> {
  const queue: Uint8Array[] = [];
  let waiting: ((bytes: Uint8Array) => void) | null = null;
  let served = 0;
  const h = harness({
    tcp_capture: () => {
      const next = queue.shift();
      const answer = next ? Promise.resolve(next) : new Promise<Uint8Array>((resolve) => (waiting = resolve));
      return answer.then((bytes) => {
        served++;
        return Array.from(bytes);
      });
    },
    dwarf_load_elf_columns: () => elfColumnsAnswer({ handle: 7, hasDwarf: true, architecture: "Arm", functions: [] }),
    dwarf_resolve_return_addresses_columns: (args) =>
      resolvedColumnsAnswer(
        (args as { addresses: number[] }).addresses.map((address) => ({
          address,
          frames: [{ function: "caller", file: "main.c", line: address & 0xff }],
        })),
      ),
  });
  await connectTcp(h);
  loadStaticEstimates(h);
  const serve = (bytes: Uint8Array): void => {
    const resolve = waiting;
    waiting = null;
    if (resolve) resolve(bytes);
    else queue.push(bytes);
  };
  return { ...h, serve, served: () => served };
}

/** Everything the views, the exports and the workspace read about the current snapshot. */
function facts(h: Harness) {
  const s: AppState = h.state();
  return {
    session: { source: s.session.source, label: s.session.currentLabel },
    view: selectViewSnapshot(s),
    selected: selectSelectedRecord(s),
    refusals: selectExportRefusals(s),
    integrity: snapshotIntegrityNote(s.session.currentDump),
    symbols: selectSymbolCount(s),
    budgetRows: selectBudgetRows(s),
    breached: selectBreachedFunctions(s),
    build: selectBuildVerification(s),
    staticWcet: selectStaticWcet(s),
    workspace: collectWorkspace(h.ctx),
  };
}

/** The binary export: the integrity confirmation it asks and the file it writes. */
async function exported(h: Harness) {
  const confirmed = h.confirms.length;
  const running = exportBinary(h.ctx);
  await vi.advanceTimersByTimeAsync(0);
  const outcome = await running;
  const downloads = (h.ctx.services as ReturnType<typeof createFakeServices>).downloads;
  return { outcome, asked: h.confirms.slice(confirmed), file: downloads.at(-1)?.data };
}

/** Advances the clock in small steps until `done` holds (the live loop's pauses are 800 ms). */
async function until(done: () => boolean): Promise<void> {
  for (let i = 0; i < 100 && !done(); i++) await vi.advanceTimersByTimeAsync(20);
  expect(done()).toBe(true);
  // The poll's answer is parsed, named and shown well within the pause before the next one.
  await vi.advanceTimersByTimeAsync(100);
}

interface LivePoll {
  packet: Uint8Array;
  /** What the user does during the pause before this poll. */
  before?: Step;
}

interface LiveCase {
  name: string;
  /** Done after the first Capture (of `packet()`) and before live capture starts. */
  setup: Step[];
  /** The last poll is the one compared. */
  polls: LivePoll[];
  /** The settings the one-shot Capture of the last poll's packet runs under. */
  settings: Step[];
}

const kAnotherSession = packet({ sessionId: 0x7777 });

describe("a live poll's snapshot", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each<LiveCase>([
    {
      name: "the identical packet",
      setup: [openElf(kElf1)],
      polls: [{ packet: packet() }],
      settings: [openElf(kElf1)],
    },
    {
      name: "a header-only change",
      setup: [openElf(kElf1)],
      polls: [{ packet: kAnotherSession }],
      settings: [openElf(kElf1)],
    },
    {
      name: "one bucket changed",
      setup: [openElf(kElf1)],
      polls: [{ packet: packet({ bucket: 2 }) }],
      settings: [openElf(kElf1)],
    },
    {
      name: "one caller site changed",
      setup: [openElf(kElf1)],
      polls: [{ packet: packet({ callerSite: 0x08000131 }) }],
      settings: [openElf(kElf1)],
    },
    {
      name: "a budget set, then changed between polls",
      setup: [openElf(kElf1), budgets([["main", 500]])],
      polls: [
        { packet: packet() },
        {
          packet: packet(),
          before: budgets([
            ["main", 90],
            ["isr", 1000],
          ]),
        },
      ],
      settings: [
        openElf(kElf1),
        budgets([
          ["main", 90],
          ["isr", 1000],
        ]),
      ],
    },
    {
      name: "symbols opened during live capture",
      setup: [],
      polls: [{ packet: packet() }, { packet: packet(), before: openElf(kElf1) }],
      settings: [openElf(kElf1)],
    },
    {
      name: "a second build's image renaming a function",
      setup: [openElf(kElf1)],
      polls: [{ packet: packet() }, { packet: packet({ elf: kElf2 }), before: openElf(kElf2) }],
      settings: [openElf(kElf2)],
    },
    {
      name: "salvage mode on",
      setup: [salvageOn, openElf(kElf1)],
      polls: [{ packet: packet() }],
      settings: [salvageOn, openElf(kElf1)],
    },
  ])("after $name equals a one-shot Capture of it", async ({ setup, polls, settings }) => {
    const live = await connectedPage();
    live.serve(packet());
    await captureSnapshot(live.ctx);
    for (const step of setup) await step(live);
    const stop = installLiveCapture(live.ctx);
    await toggleLiveCapture(live.ctx);
    for (const [i, poll] of polls.entries()) {
      await poll.before?.(live);
      live.serve(poll.packet);
      await until(() => live.served() === 2 + i);
    }
    expect(live.state().feedback.status).toMatch(/^Live hardware poll: /);
    await toggleLiveCapture(live.ctx);

    const oneShot = await connectedPage();
    for (const step of settings) await step(oneShot);
    oneShot.serve((polls.at(-1) as LivePoll).packet);
    await captureSnapshot(oneShot.ctx);
    expect(oneShot.state().feedback.status).toMatch(/^Captured /);

    const expected = facts(oneShot);
    expect(expected.symbols).toBeGreaterThan(0);
    expect(facts(live)).toEqual(expected);
    expect(await exported(live)).toEqual(await exported(oneShot));

    // Kept, replaced by another capture, then viewed again: the run shows what it showed.
    keepRun(live.ctx);
    live.serve(kAnotherSession);
    await captureSnapshot(live.ctx);
    await selectRun(live.ctx, 1, false);
    expect(facts(live)).toEqual(expected);
    stop();
  });
});

describe("runs kept from live capture", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  // 22 polls with automatic retention, each of another packet, named from an image with caller
  // lines, with budgets and salvage mode on: the 20 runs kept after the first two rolled off hold
  // columns, make the records each showed again, and show what each showed when viewed again.
  it("hold their records as columns and show what they showed", async () => {
    const live = await connectedPage();
    live.serve(packet());
    await captureSnapshot(live.ctx);
    for (const step of [salvageOn, openElf(kElf1), budgets([["isr", 600]])]) await step(live);
    changeAutoRetain(live.ctx, true);
    const stop = installLiveCapture(live.ctx);
    await toggleLiveCapture(live.ctx);
    const shown: { records: string; facts: ReturnType<typeof facts>; file: unknown }[] = [];
    for (let i = 0; i < 22; i++) {
      live.serve(packet({ bucket: 10 + i }));
      await until(() => live.served() === 2 + i);
      const current = live.state().session.currentDump as ParsedDump;
      shown.push({
        records: JSON.stringify(current.records),
        facts: facts(live),
        file: (await exported(live)).file,
      });
    }
    await toggleLiveCapture(live.ctx);
    stop();

    const runs = live.state().session.history;
    expect(runs.map((run) => run.id)).toEqual(Array.from({ length: 20 }, (_, i) => i + 3));
    for (const [k, run] of runs.entries()) {
      const was = shown[k + 2] as (typeof shown)[number];
      const table = tableOf(run.dump);
      expect(table).not.toBeNull();
      const again = new RecordTable((table as RecordTable).columns, (table as RecordTable).naming).records();
      expect(JSON.stringify(again)).toBe(was.records);
      expect(again.some((r) => r.callerSourceLocation !== undefined)).toBe(true);
      await selectRun(live.ctx, run.id, false);
      expect(facts(live)).toEqual(was.facts);
      expect((await exported(live)).file).toEqual(was.file);
    }
  });
});
