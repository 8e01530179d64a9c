import { describe, expect, it } from "vitest";

import { memoryStorage } from "../core/services.ts";
import type { ParsedDump, SymbolInfo } from "../model/formats/records.ts";
import { buildDemoSnapshot } from "../model/session/demo.ts";
import { createEmptySession, setCurrentSnapshot } from "../model/session/session_store.ts";
import type { ElfIdentity } from "../model/symbols/elf_identity.ts";
import { storeSymbolBundle } from "../model/symbols/symbol_cache.ts";
import { routeDroppedFiles } from "./imports.ts";
import { fileOf, testContext } from "./test_support.ts";
import type { TestContext } from "./test_support.ts";
import { openWorkspace, saveWorkspace } from "./workspace.ts";

const kSha = "0123456789abcdef".repeat(4);

function workspaceText(fields: Record<string, unknown> = {}): string {
  return JSON.stringify({
    schema_version: 1,
    kind: "celqor_workspace",
    serial: { port_name: "/dev/ttyUSB1", baud_rate: 921600 },
    display_unit: "ms",
    sla: { warn_percent: 75, budgets: { FOC_ControlLoop: 1500, ["__proto__"]: 9, constructor: 4 } },
    wcet: { allowance_cycles: 40 },
    elf: null,
    ...fields,
  });
}

/** A file session whose snapshot has placeholder names, as a dump read without symbols has. */
/** A current snapshot of placeholder names, recorded as named by `symbolInfo` when given. */
function withPlaceholderSnapshot(ctx: TestContext, symbolInfo?: SymbolInfo): ParsedDump {
  const demo = buildDemoSnapshot(0);
  const dump: ParsedDump = {
    ...demo,
    ...(symbolInfo ? { symbolInfo } : {}),
    records: demo.records.map((r) => ({
      ...r,
      functionName: `0x${r.fnAddress.toString(16).toUpperCase().padStart(8, "0")}`,
    })),
  };
  ctx.store.setState((s) => ({ ...s, session: setCurrentSnapshot(createEmptySession(), dump, "FILE", "dump.bin") }));
  return dump;
}

describe("saveWorkspace", () => {
  it("downloads the settings and names the port only inside the desktop shell", async () => {
    for (const desktop of [true, false]) {
      const ctx = testContext({}, { desktop });
      ctx.store.setState((s) => ({
        ...s,
        target: { ...s.target, portName: "/dev/ttyACM0", baudRate: 460800 },
        settings: {
          ...s.settings,
          budgets: new Map([
            ["a", 5],
            ["b", 6],
          ]),
        },
      }));
      expect(await saveWorkspace(ctx)).toBe(true);
      const services = ctx.services as typeof ctx.services & {
        downloads: { name: string; mime: string; data: unknown }[];
      };
      const [saved] = services.downloads;
      expect(saved?.name).toBe("celqor.profproj");
      expect(saved?.mime).toBe("application/json");
      const file = JSON.parse(saved?.data as string) as { serial: { port_name: string }; elf: unknown };
      expect(file.serial.port_name).toBe(desktop ? "/dev/ttyACM0" : "");
      expect(file.elf).toBeNull();
      expect(ctx.state().feedback.status).toBe(
        desktop
          ? "Saved workspace: 2 SLA budgets, 460800 baud on /dev/ttyACM0. Capture data is not included."
          : "Saved workspace: 2 SLA budgets, 460800 baud. Capture data is not included.",
      );
    }
  });

  it("writes the ELF recorded for the current snapshot, and none without a snapshot", async () => {
    const ctx = testContext();
    const identity: ElfIdentity = {
      name: "fw.elf",
      checksum: 1,
      sha256: kSha,
      dwarfHandle: null,
      hasDwarf: false,
      architecture: null,
    };
    ctx.store.setState((s) => ({ ...s, symbols: { ...s.symbols, identity, loaded: new Map([[2, { name: "f" }]]) } }));
    await saveWorkspace(ctx);
    withPlaceholderSnapshot(ctx, { identity, count: 1 });
    await saveWorkspace(ctx);
    const services = ctx.services as typeof ctx.services & { downloads: { data: unknown }[] };
    const elfs = services.downloads.map((d) => (JSON.parse(d.data as string) as { elf: unknown }).elf);
    expect(elfs).toEqual([null, { name: "fw.elf", sha256: kSha }]);
  });

  it("reports a failed download in the status line", async () => {
    const ctx = testContext({}, { services: { download: () => Promise.reject("disk full") } });
    expect(await saveWorkspace(ctx)).toBe(false);
    expect(ctx.state().feedback.status).toBe("Workspace not saved: disk full");
  });
});

describe("openWorkspace", () => {
  it("takes every setting, with any function name but __proto__ as a budget", async () => {
    const ctx = testContext({}, { desktop: true });
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, ports: [{ name: "/dev/ttyUSB1", label: "USB" }] } }));
    expect(await openWorkspace(ctx, fileOf("lab.profproj", workspaceText()))).toBe(true);
    const s = ctx.state();
    expect(s.target).toMatchObject({ portName: "/dev/ttyUSB1", baudRate: 921600 });
    expect(s.settings.unit).toBe("ms");
    expect(s.settings.warnPercent).toBe(75);
    expect([...s.settings.budgets]).toEqual([
      ["FOC_ControlLoop", 1500],
      ["constructor", 4],
    ]);
    expect(s.feedback.status).toBe("Opened workspace lab.profproj: 2 SLA budgets, 921600 baud.");
  });

  it.each([
    ["in a browser", false, false, "port /dev/ttyUSB1 is not available", 921600],
    ["with the port unlisted", true, false, "port /dev/ttyUSB1 is not available", 921600],
    ["while connected", true, true, "serial settings kept (disconnect to change them)", 115200],
  ])("keeps the port %s", async (_name, desktop, connected, note, baud) => {
    const ctx = testContext({}, { desktop });
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, connected, portName: "COM1" } }));
    await openWorkspace(ctx, fileOf("w.profproj", workspaceText()));
    expect(ctx.state().target).toMatchObject({ portName: "COM1", baudRate: baud });
    expect(ctx.state().feedback.status).toBe(`Opened workspace w.profproj: 2 SLA budgets, 921600 baud. ${note}.`);
  });

  it.each([
    ["not JSON", fileOf("w.profproj", "{"), "Workspace file is not valid JSON."],
    [
      "wrong kind",
      fileOf("w.profproj", JSON.stringify({ kind: "x", schema_version: 1 })),
      'Not a Celqor workspace (kind must be "celqor_workspace").',
    ],
    [
      "over 1 MiB before reading",
      { name: "big.profproj", size: 1_048_577, arrayBuffer: () => Promise.reject(new Error("read")) },
      "Workspace file is too large.",
    ],
  ])("refuses a file that is %s and changes nothing", async (_name, file, detail) => {
    const ctx = testContext();
    const before = ctx.state();
    expect(await openWorkspace(ctx, file)).toBe(false);
    const s = ctx.state();
    expect(s.settings).toBe(before.settings);
    expect(s.target).toBe(before.target);
    expect(s.feedback.error).toEqual({
      title: "Workspace open failed",
      detail,
      guidance: "Check the workspace format and choose it again. No successful workspace load is claimed.",
    });
  });

  it("opens a file of exactly 1 MiB with a byte-order mark", async () => {
    const body = workspaceText();
    const padded =
      "\uFEFF" + body.slice(0, -1) + " ".repeat(1_048_576 - 3 - new TextEncoder().encode(body).length) + "}";
    const bytes = new TextEncoder().encode(padded);
    expect(bytes.length).toBe(1_048_576);
    const ctx = testContext();
    expect(await openWorkspace(ctx, fileOf("w.profproj", bytes))).toBe(true);
  });

  it("stops a drop of several files at a refused workspace", async () => {
    const ctx = testContext();
    const ok = await routeDroppedFiles(
      ctx,
      [fileOf("bad.profproj", "nope"), fileOf("trace.stream", new Uint8Array(8))],
      {
        workspace: openWorkspace,
      },
    );
    expect(ok).toBe(false);
    expect(ctx.state().session.streamData).toBeNull();
    expect(ctx.state().feedback.error?.title).toBe("Workspace open failed");
  });

  describe("cached symbols of the workspace's ELF", () => {
    const symbols = new Map([
      [0x08001000, { name: "Task_MotorControl" }],
      [0x08001140, { name: "FOC_ControlLoop" }],
    ]);

    function cachedContext(checksum: number): TestContext {
      const storage = memoryStorage();
      storeSymbolBundle(
        { name: "motor.elf", kind: "elf", checksum, sha256: kSha, hasDwarf: true, architecture: "ARM", symbols },
        new Date(0),
        storage,
      );
      return testContext({}, { services: { storage } });
    }

    it("restores them, names the current snapshot and advances the symbol generation", async () => {
      const ctx = cachedContext(0xd4a17e22);
      const dump = withPlaceholderSnapshot(ctx);
      const generation = ctx.state().symbols.generation;
      await openWorkspace(
        ctx,
        fileOf(
          "w.profproj",
          workspaceText({ serial: { baud_rate: 921600 }, elf: { name: "motor.elf", sha256: kSha } }),
        ),
      );
      const s = ctx.state();
      expect(s.symbols.generation).toBe(generation + 1);
      expect(s.symbols.loaded?.size).toBe(2);
      expect(s.symbols.identity).toMatchObject({
        name: "motor.elf",
        checksum: 0xd4a17e22,
        sha256: kSha,
        dwarfHandle: null,
        hasDwarf: true,
      });
      const current = s.session.currentDump as ParsedDump;
      expect(current).not.toBe(dump);
      expect(current.records[0]?.functionName).toBe("Task_MotorControl");
      expect(current.symbolInfo).toEqual({ identity: s.symbols.identity, count: 2 });
      expect(s.feedback.status).toBe(
        "Opened workspace w.profproj: 2 SLA budgets, 921600 baud. Restored 2 cached symbols for motor.elf; Loaded ELF matches the workspace (motor.elf).",
      );
    });

    it.each([
      ["a name made of blanks", "   "],
      ["another file name", "renamed.elf"],
    ])("finds them by the SHA-256 under %s", async (_case, name) => {
      const ctx = cachedContext(0xd4a17e22);
      withPlaceholderSnapshot(ctx);
      await openWorkspace(ctx, fileOf("w.profproj", workspaceText({ elf: { name, sha256: kSha } })));
      expect(ctx.state().symbols.identity).toMatchObject({ name: "motor.elf", sha256: kSha });
      expect(ctx.state().session.currentDump?.records[0]?.functionName).toBe("Task_MotorControl");
      expect(ctx.state().feedback.status).toContain("Restored 2 cached symbols for motor.elf");
    });

    it("loads them without naming a snapshot of another build", async () => {
      const ctx = cachedContext(0x11111111);
      const dump = withPlaceholderSnapshot(ctx);
      await openWorkspace(
        ctx,
        fileOf(
          "w.profproj",
          workspaceText({ serial: { baud_rate: 921600 }, elf: { name: "motor.elf", sha256: kSha } }),
        ),
      );
      expect(ctx.state().session.currentDump).toBe(dump);
      expect(ctx.state().symbols.loaded?.size).toBe(2);
    });

    it("leaves symbols alone when the current snapshot already has an ELF recorded", async () => {
      const ctx = cachedContext(0xd4a17e22);
      const identity: ElfIdentity = {
        name: "other.elf",
        checksum: 2,
        sha256: "f".repeat(64),
        dwarfHandle: 3,
        hasDwarf: true,
        architecture: null,
      };
      withPlaceholderSnapshot(ctx, { identity, count: 9 });
      await openWorkspace(
        ctx,
        fileOf(
          "w.profproj",
          workspaceText({ serial: { baud_rate: 921600 }, elf: { name: "motor.elf", sha256: kSha } }),
        ),
      );
      expect(ctx.state().symbols.loaded).toBeNull();
      expect(ctx.state().feedback.status).toBe(
        "Opened workspace w.profproj: 2 SLA budgets, 921600 baud. Loaded ELF other.elf differs from the workspace's motor.elf (SHA-256 0123456789ab…).",
      );
    });
  });
});
