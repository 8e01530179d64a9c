import { describe, expect, it } from "vitest";

import { createEmptySession } from "../model/session/session_store.ts";
import { clearDemo, loadDemo, toggleDemo } from "./demo.ts";
import { testContext } from "./test_support.ts";
import type { TestContext } from "./test_support.ts";

function busyWith(ctx: TestContext, kind: "import" | "target"): void {
  ctx.store.setState((s) =>
    kind === "import"
      ? { ...s, imports: { ...s.imports, pending: "Importing snapshot." } }
      : { ...s, target: { ...s.target, operation: "Capturing target snapshot." } },
  );
}

describe("loadDemo / clearDemo", () => {
  it("replaces the whole session and resets what belonged to the old one", async () => {
    const ctx = testContext();
    ctx.store.setState((s) => ({
      ...s,
      target: { ...s.target, live: true, transport: "TCP_SOCKET", demoTick: 7 },
      symbols: { ...s.symbols, loaded: new Map([[1, { name: "x" }]]) },
      settings: { ...s.settings, budgets: new Map([["f", 10]]), unit: "ms", warnPercent: 70 },
      view: { ...s.view, inspectorOpen: true },
    }));
    const before = ctx.state();
    expect(await loadDemo(ctx)).toBe(true);
    const s = ctx.state();
    expect(s.session.source).toBe("DEMO");
    expect(s.session.currentDump?.records).toHaveLength(12);
    expect(s.session.baselineDump).not.toBeNull();
    expect(s.session.streamData?.events.length).toBeGreaterThan(0);
    expect(s.target).toMatchObject({ live: false, transport: "DEMO_RTOS", demoTick: 0 });
    expect(s.target.captureGeneration).toBe(before.target.captureGeneration + 1);
    expect(s.symbols).toMatchObject({ loaded: null, identity: null, generation: before.symbols.generation + 1 });
    expect(s.settings.budgets.size).toBe(0);
    expect(s.settings).toMatchObject({ unit: "ms", warnPercent: 70 });
    expect(s.view).toMatchObject({ selected: null, inspectorOpen: false });
    expect(s.feedback.status).toBe("Loaded simulated Cortex-M4 demo session");

    expect(await clearDemo(ctx)).toBe(true);
    expect(ctx.state().session).toEqual(createEmptySession());
    expect(ctx.state().target.transport).toBe("UART_SERIAL");
    expect(ctx.state().feedback.status).toBe("Returned to clean workspace");
  });

  it.each([
    ["load", "import", loadDemo, "Demo not loaded", "Wait before switching to synthetic data."],
    ["load", "target", loadDemo, "Demo not loaded", "Wait before switching to synthetic data."],
    ["clear", "import", clearDemo, "Workspace not cleared", "Wait before clearing the demo."],
  ] as const)("%s is refused during a %s operation", async (_name, kind, run, title, guidance) => {
    const ctx = testContext();
    busyWith(ctx, kind);
    const session = ctx.state().session;
    expect(await run(ctx)).toBe(false);
    expect(ctx.state().session).toBe(session);
    expect(ctx.state().feedback.error).toEqual({ title, detail: "Another operation is still in progress.", guidance });
  });

  it("toggles between the demo and the empty session", async () => {
    const ctx = testContext();
    await toggleDemo(ctx);
    expect(ctx.state().session.source).toBe("DEMO");
    await toggleDemo(ctx);
    expect(ctx.state().session.currentDump).toBeNull();
  });
});
