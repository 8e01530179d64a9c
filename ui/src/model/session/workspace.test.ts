import { describe, expect, it } from "vitest";
import {
  allowanceFromText,
  describeElfExpectation,
  kWorkspaceMaxSize,
  openedWorkspaceStatus,
  readWorkspace,
  savedWorkspaceStatus,
  writeWorkspace,
} from "./workspace.ts";
import type { WorkspaceSettings } from "./workspace.ts";

const kSha = "ab".repeat(32);

function settings(overrides: Partial<WorkspaceSettings> = {}): WorkspaceSettings {
  return {
    serial: { portName: "/dev/ttyACM0", baudRate: 921600 },
    displayUnit: "us",
    budgets: new Map([
      ["FOC_ControlLoop", 1400],
      ["constructor", 7],
      ["__proto__", 9],
    ]),
    warnPercent: 80,
    wcetAllowance: 12,
    elf: { name: "fw.elf", sha256: kSha },
    ...overrides,
  };
}

/** A workspace text with the given top-level fields over a valid minimal file. */
function file(fields: Record<string, unknown>): string {
  return JSON.stringify({ schema_version: 1, kind: "celqor_workspace", ...fields });
}

function read(text: string): WorkspaceSettings {
  const result = readWorkspace(text);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

describe("writeWorkspace", () => {
  it("writes the keys in order with 2-space indentation and a final line feed", () => {
    const text = writeWorkspace(settings(), Date.UTC(2025, 0, 31, 8, 15));
    expect(text.endsWith("}\n")).toBe(true);
    expect(text.split("\n")[1]).toBe('  "schema_version": 1,');
    const keys = Object.keys(JSON.parse(text) as object);
    expect(keys).toEqual(["schema_version", "kind", "saved_at", "serial", "display_unit", "sla", "wcet", "elf"]);
    expect(text).toContain('"saved_at": "2025-01-31T08:15:00.000Z"');
    expect(text).toContain('"port_name": "/dev/ttyACM0"');
  });

  it("round-trips every setting but a budget named __proto__, which reading drops", () => {
    const original = settings();
    const text = writeWorkspace(original, 0);
    expect(text).toContain('"__proto__": 9');
    const back = read(text);
    expect(back).toEqual({ ...original, budgets: new Map([...original.budgets].filter(([n]) => n !== "__proto__")) });
    expect([...back.budgets.keys()]).toEqual(["FOC_ControlLoop", "constructor"]);
  });

  it("writes null for a missing ELF and a missing digest", () => {
    expect(read(writeWorkspace(settings({ elf: null }), 0)).elf).toBeNull();
    expect(read(writeWorkspace(settings({ elf: { name: "a.elf", sha256: null } }), 0)).elf).toEqual({
      name: "a.elf",
      sha256: null,
    });
  });
});

describe("readWorkspace refusals", () => {
  it.each([
    ["text over 1 MiB", "x".repeat(kWorkspaceMaxSize + 1), "Workspace file is too large."],
    ["not JSON", "{", "Workspace file is not valid JSON."],
    ["two byte-order marks", "\uFEFF\uFEFF{}", "Workspace file is not valid JSON."],
    [
      "wrong kind",
      JSON.stringify({ schema_version: 1, kind: "other" }),
      'Not a Celqor workspace (kind must be "celqor_workspace").',
    ],
    ["null counts as an empty object", "null", 'Not a Celqor workspace (kind must be "celqor_workspace").'],
    ["array counts as an empty object", "[1]", 'Not a Celqor workspace (kind must be "celqor_workspace").'],
    [
      "kind as an object",
      JSON.stringify({ schema_version: 1, kind: { name: "celqor_workspace" } }),
      'Not a Celqor workspace (kind must be "celqor_workspace").',
    ],
    [
      "schema as text",
      JSON.stringify({ schema_version: "1", kind: "celqor_workspace" }),
      "Unsupported workspace schema_version.",
    ],
    [
      "schema 2",
      JSON.stringify({ schema_version: 2, kind: "celqor_workspace" }),
      "Unsupported workspace schema_version.",
    ],
  ])("%s", (_name, text, error) => {
    expect(readWorkspace(text)).toEqual({ ok: false, error });
  });

  it("opens text of exactly the size limit", () => {
    const base = file({});
    const padded = base.slice(0, -1) + " ".repeat(kWorkspaceMaxSize - base.length) + "}";
    expect(padded.length).toBe(kWorkspaceMaxSize);
    expect(readWorkspace(padded).ok).toBe(true);
  });

  it("drops one leading byte-order mark", () => {
    expect(read("\uFEFF" + file({ display_unit: "ms" })).displayUnit).toBe("ms");
  });
});

describe("readWorkspace field fallbacks", () => {
  it("gives every default for a bare file", () => {
    expect(read(file({}))).toEqual({
      serial: { portName: "", baudRate: 115200 },
      displayUnit: "cycles",
      budgets: new Map(),
      warnPercent: 90,
      wcetAllowance: 0,
      elf: null,
    });
  });

  it.each<[string, Record<string, unknown>, Partial<WorkspaceSettings>]>([
    ["baud 14400", { serial: { baud_rate: 14400 } }, { serial: { portName: "", baudRate: 115200 } }],
    ["baud as text", { serial: { baud_rate: "9600" } }, { serial: { portName: "", baudRate: 115200 } }],
    [
      "baud 3000000 kept",
      { serial: { baud_rate: 3000000, port_name: "COM3" } },
      { serial: { portName: "COM3", baudRate: 3000000 } },
    ],
    [
      "port name of 65 characters",
      { serial: { port_name: "p".repeat(65) } },
      { serial: { portName: "", baudRate: 115200 } },
    ],
    ["serial as array", { serial: [{ baud_rate: 9600 }] }, { serial: { portName: "", baudRate: 115200 } }],
    ["unit s", { display_unit: "s" }, { displayUnit: "cycles" }],
    ["warn 0", { sla: { warn_percent: 0 } }, { warnPercent: 90 }],
    ["warn 90.5", { sla: { warn_percent: 90.5 } }, { warnPercent: 90 }],
    ["warn 101", { sla: { warn_percent: 101 } }, { warnPercent: 90 }],
    ["warn 1 kept", { sla: { warn_percent: 1 } }, { warnPercent: 1 }],
    ["allowance -1", { wcet: { allowance_cycles: -1 } }, { wcetAllowance: 0 }],
    ["allowance 2^53", { wcet: { allowance_cycles: 2 ** 53 } }, { wcetAllowance: 0 }],
    ["allowance 0 kept", { wcet: { allowance_cycles: 0 } }, { wcetAllowance: 0 }],
    ["elf without name", { elf: { sha256: kSha } }, { elf: null }],
    ["elf name of 261 characters", { elf: { name: "e".repeat(261) } }, { elf: null }],
    [
      "elf digest in upper case",
      { elf: { name: "fw.elf", sha256: kSha.toUpperCase() } },
      { elf: { name: "fw.elf", sha256: null } },
    ],
    ["elf digest too short", { elf: { name: "fw.elf", sha256: "ab" } }, { elf: { name: "fw.elf", sha256: null } }],
  ])("%s", (_name, fields, expected) => {
    expect(read(file(fields))).toMatchObject(expected);
  });

  it("keeps only positive safe-integer budgets named other than empty and __proto__", () => {
    const text =
      '{"schema_version":1,"kind":"celqor_workspace","sla":{"budgets":' +
      '{"zero":0,"neg":-5,"frac":1.5,"text":"100","big":9007199254740992,"":4,' +
      '"ok":100,"__proto__":3,"constructor":5,"hasOwnProperty":6}}}';
    expect([...read(text).budgets]).toEqual([
      ["ok", 100],
      ["constructor", 5],
      ["hasOwnProperty", 6],
    ]);
  });

  it("takes no budgets from an array", () => {
    expect(read(file({ sla: { budgets: [5, 6] } })).budgets.size).toBe(0);
  });
});

describe("describeElfExpectation", () => {
  const other = "cd".repeat(32);
  it.each([
    ["no expectation", null, { name: "fw.elf", sha256: kSha }, null],
    [
      "nothing loaded",
      { name: "fw.elf", sha256: kSha },
      null,
      "Workspace expects firmware ELF fw.elf (SHA-256 abababababab…); load it to resolve symbols.",
    ],
    [
      "expected without digest",
      { name: "fw.elf", sha256: null },
      { name: "b.elf", sha256: kSha },
      "Workspace expects fw.elf; loaded b.elf cannot be compared.",
    ],
    [
      "loaded without digest",
      { name: "fw.elf", sha256: kSha },
      { name: "b.elf", sha256: null },
      "Workspace expects fw.elf (SHA-256 abababababab…); loaded b.elf cannot be compared.",
    ],
    [
      "same digest",
      { name: "fw.elf", sha256: kSha },
      { name: "renamed.elf", sha256: kSha },
      "Loaded ELF matches the workspace (renamed.elf).",
    ],
    [
      "other digest",
      { name: "fw.elf", sha256: kSha },
      { name: "b.elf", sha256: other },
      "Loaded ELF b.elf differs from the workspace's fw.elf (SHA-256 abababababab…).",
    ],
  ] as const)("%s", (_name, expected, loaded, note) => {
    expect(describeElfExpectation(expected, loaded)).toBe(note);
  });
});

describe("status texts", () => {
  it("names the port only when one is chosen", () => {
    expect(savedWorkspaceStatus(2, 115200, "")).toBe(
      "Saved workspace: 2 SLA budgets, 115200 baud. Capture data is not included.",
    );
    expect(savedWorkspaceStatus(0, 9600, "COM3")).toBe(
      "Saved workspace: 0 SLA budgets, 9600 baud on COM3. Capture data is not included.",
    );
  });

  it("joins notes with semicolons and ends with one full stop", () => {
    expect(openedWorkspaceStatus("a.profproj", 1, 9600, [])).toBe(
      "Opened workspace a.profproj: 1 SLA budgets, 9600 baud.",
    );
    expect(
      openedWorkspaceStatus("a.profproj", 3, 115200, [
        "Restored 12 cached symbols for fw.elf",
        "Loaded ELF matches the workspace (fw.elf).",
      ]),
    ).toBe(
      "Opened workspace a.profproj: 3 SLA budgets, 115200 baud. Restored 12 cached symbols for fw.elf; Loaded ELF matches the workspace (fw.elf).",
    );
    expect(openedWorkspaceStatus("a.profproj", 0, 115200, ["port COM9 is not available"])).toBe(
      "Opened workspace a.profproj: 0 SLA budgets, 115200 baud. port COM9 is not available.",
    );
  });

  it.each([
    ["", 0],
    ["250", 250],
    [" 250 ", 250],
    ["-1", 0],
    ["2.5", 0],
    ["abc", 0],
    ["9007199254740992", 0],
  ])("allowance text %j saves as %i", (text, value) => {
    expect(allowanceFromText(text)).toBe(value);
  });
});
