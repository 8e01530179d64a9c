import { describe, expect, it } from "vitest";

import { selectBreachedFunctions } from "../core/selectors.ts";
import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { keepCurrentRun, setCurrentSnapshot } from "../model/session/session_store.ts";
import { elf32 } from "../model/symbols/elf32_test_builder.ts";
import { buildDump } from "../model/testing/bytes.ts";
import { selectRun } from "./history.ts";
import {
  IMPORT_LABELS,
  importSnapshot,
  importSymbols,
  reloadWatched,
  routeDroppedFiles,
  runImport,
} from "./imports.ts";
import { slaAlarmText, watchSlaAlarms } from "./sla_alarm.ts";
import { fileOf, testContext } from "./test_support.ts";
import type { TestContext } from "./test_support.ts";
import { openWorkspace } from "./workspace.ts";

// One edge of 0x08000100 whose largest call takes `max` cycles.
const dumpBytes = (max: number): Uint8Array =>
  buildDump({ records: [{ fn: 0x08000100, calls: 2, total: max + 1, min: 1, max }] });
const breaching = dumpBytes(10);
const calm = dumpBytes(3);

function parsed(bytes: Uint8Array): ParsedDump {
  const dump = parseDumpFallback(bytes);
  if (!dump.ok) throw new Error(dump.error);
  return dump.value;
}

function setBudgets(ctx: TestContext, budgets: Record<string, number>): void {
  ctx.store.setState((s) => ({ ...s, settings: { ...s.settings, budgets: new Map(Object.entries(budgets)) } }));
}

function setSnapshot(ctx: TestContext, bytes: Uint8Array): void {
  ctx.store.setState((s) => ({ ...s, session: setCurrentSnapshot(s.session, parsed(bytes), "FILE", "a.bin") }));
}

function keep(ctx: TestContext): void {
  ctx.store.setState((s) => {
    const kept = keepCurrentRun(s.session);
    if (!kept.ok) throw new Error(kept.error);
    return { ...s, session: kept.value };
  });
}

const workspace = (budgets: Record<string, number>): string =>
  JSON.stringify({
    schema_version: 1,
    kind: "celqor_workspace",
    serial: { port_name: "", baud_rate: 115200 },
    display_unit: "cycles",
    sla: { warn_percent: 90, budgets },
    wcet: { allowance_cycles: 0 },
    elf: null,
  });

const namesMotor = JSON.stringify({ "0x08000100": "motor_isr" });
const motorElf = elf32([{ name: "motor_isr", value: 0x08000101, size: 8 }]);

interface AlarmCase {
  name: string;
  setup(ctx: TestContext): void;
  act(ctx: TestContext): Promise<unknown>;
  breached: string;
}

// Each action changes the breach list and then sets a status of its own; the alarm must stay.
const cases: AlarmCase[] = [
  {
    name: "a snapshot opened from the menu",
    setup: (ctx) => setBudgets(ctx, { "0x08000100": 5 }),
    act: (ctx) => runImport(ctx, IMPORT_LABELS.snapshot, () => importSnapshot(ctx, fileOf("b.bin", breaching))),
    breached: "0x08000100",
  },
  {
    name: "a dropped snapshot",
    setup: (ctx) => setBudgets(ctx, { "0x08000100": 5 }),
    act: (ctx) => routeDroppedFiles(ctx, [fileOf("b.bin", breaching)]),
    breached: "0x08000100",
  },
  {
    name: "a symbol file that names the edge",
    setup: (ctx) => {
      setSnapshot(ctx, breaching);
      setBudgets(ctx, { motor_isr: 5 });
    },
    act: (ctx) => runImport(ctx, IMPORT_LABELS.symbols, () => importSymbols(ctx, fileOf("motor.json", namesMotor))),
    breached: "motor_isr",
  },
  {
    name: "a watched snapshot's reload",
    setup: (ctx) => {
      setSnapshot(ctx, calm);
      setBudgets(ctx, { "0x08000100": 5 });
    },
    act: (ctx) => reloadWatched(ctx)("snapshot", { name: "w.bin" }, breaching, () => true),
    breached: "0x08000100",
  },
  {
    name: "a watched ELF's reload",
    setup: (ctx) => {
      setSnapshot(ctx, breaching);
      setBudgets(ctx, { motor_isr: 5 });
    },
    act: (ctx) => reloadWatched(ctx)("elf", { name: "fw.elf" }, motorElf, () => true),
    breached: "motor_isr",
  },
  {
    name: "choosing a kept run",
    setup: (ctx) => {
      setBudgets(ctx, { "0x08000100": 5 });
      setSnapshot(ctx, breaching);
      keep(ctx);
      setSnapshot(ctx, calm);
    },
    act: (ctx) => selectRun(ctx, 1, false),
    breached: "0x08000100",
  },
  {
    name: "a workspace with budgets",
    setup: (ctx) => setSnapshot(ctx, breaching),
    act: (ctx) =>
      runImport(ctx, IMPORT_LABELS.workspace, () =>
        openWorkspace(ctx, fileOf("w.profproj", workspace({ "0x08000100": 5 }))),
      ),
    breached: "0x08000100",
  },
];

describe("the SLA alarm", () => {
  it.each(cases)("is the status left by $name", async ({ setup, act, breached }) => {
    const ctx = testContext();
    setup(ctx);
    expect(selectBreachedFunctions(ctx.state())).toEqual([]);
    watchSlaAlarms(ctx, selectBreachedFunctions);
    await act(ctx);
    expect(selectBreachedFunctions(ctx.state())).toEqual([breached]);
    expect(ctx.state().feedback.status).toBe(slaAlarmText([breached]));
  });

  it("leaves an action's own status when the action adds no breach", async () => {
    const ctx = testContext();
    setBudgets(ctx, { "0x08000100": 5 });
    setSnapshot(ctx, breaching);
    watchSlaAlarms(ctx, selectBreachedFunctions);
    await routeDroppedFiles(ctx, [fileOf("again.bin", breaching)]);
    expect(ctx.state().feedback.status).toBe("Drag & Drop complete: Loaded Snapshot (again.bin)");
  });

  it("leaves the status of an error that ends the action after the alarm", async () => {
    const ctx = testContext();
    setBudgets(ctx, { "0x08000100": 5 });
    watchSlaAlarms(ctx, selectBreachedFunctions);
    await routeDroppedFiles(ctx, [fileOf("b.bin", breaching), fileOf("broken.bin", "garbage")]);
    expect(selectBreachedFunctions(ctx.state())).toEqual(["0x08000100"]);
    expect(ctx.state().feedback.error?.title).toBe("Snapshot import failed");
    expect(ctx.state().feedback.status).toMatch(/^Snapshot import failed: broken\.bin: /);
  });
});
