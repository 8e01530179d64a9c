// The workspace file (".profproj"): the user's settings between windows, as UTF-8 JSON text. It holds
// no capture data, symbols or history. Reading is lenient field by field (a missing, mistyped or
// out-of-range field takes its default on its own) and strict only about size, JSON, kind and
// schema version, so files from newer or hand-edited versions still open.

import { sanitizeBudgets } from "../analysis/budgets.ts";
import { isJsonObject } from "../base/json.ts";
import { fail, ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";
import { isDisplayUnit } from "../text/units.ts";
import type { DisplayUnit } from "../text/units.ts";

export const kWorkspaceExtension = ".profproj";
export const kWorkspaceFileName = "celqor.profproj";
export const kWorkspaceMime = "application/json";
export const kWorkspaceKind = "celqor_workspace";
export const kWorkspaceSchemaVersion = 1;
/** Largest workspace: bytes for a file, characters for its text. */
export const kWorkspaceMaxSize = 1_048_576;

export const WORKSPACE_BAUD_RATES: readonly number[] = [
  9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600, 1000000, 2000000, 3000000,
];
export const kDefaultBaudRate = 115200;
export const kDefaultWarnPercent = 90;
export const kMaxPortNameLength = 64;
export const kMaxElfNameLength = 260;

export const kWorkspaceTooLargeText = "Workspace file is too large.";
export const kWorkspaceNotJsonText = "Workspace file is not valid JSON.";
export const kWorkspaceWrongKindText = 'Not a Celqor workspace (kind must be "celqor_workspace").';
export const kWorkspaceSchemaText = "Unsupported workspace schema_version.";

/** The firmware ELF a workspace belongs to. */
export interface WorkspaceElf {
  name: string;
  /** 64 lower-case hexadecimal digits, or null when unknown. */
  sha256: string | null;
}

export interface WorkspaceSettings {
  serial: { portName: string; baudRate: number };
  displayUnit: DisplayUnit;
  /** Function name to budget in cycles. A Map, so any name (also "constructor") is an ordinary key. */
  budgets: Map<string, number>;
  /** At-risk threshold, 1 to 100. */
  warnPercent: number;
  wcetAllowance: number;
  elf: WorkspaceElf | null;
}

type JsonObject = Record<string, unknown>;

function asObject(value: unknown): JsonObject {
  return isJsonObject(value) ? value : {};
}

/** Own property only: a key such as "constructor" must not reach Object.prototype. */
function field(object: JsonObject, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(object, key) ? object[key] : undefined;
}

function isSha256(value: unknown): value is string {
  return typeof value === "string" && /^[0-9a-f]{64}$/.test(value);
}

/** The workspace text: 2-space indented JSON in the fixed key order, with a final line feed. */
export function writeWorkspace(settings: WorkspaceSettings, nowMs: number): string {
  const budgets: JsonObject = Object.create(null) as JsonObject;
  for (const [name, cycles] of settings.budgets) {
    // defineProperty keeps a name like "__proto__" an ordinary own key of the written object.
    Object.defineProperty(budgets, name, { value: cycles, enumerable: true, writable: true, configurable: true });
  }
  const file = {
    schema_version: kWorkspaceSchemaVersion,
    kind: kWorkspaceKind,
    saved_at: new Date(nowMs).toISOString(),
    serial: { port_name: settings.serial.portName, baud_rate: settings.serial.baudRate },
    display_unit: settings.displayUnit,
    sla: { warn_percent: settings.warnPercent, budgets },
    wcet: { allowance_cycles: settings.wcetAllowance },
    elf: settings.elf === null ? null : { name: settings.elf.name, sha256: settings.elf.sha256 },
  };
  return `${JSON.stringify(file, null, 2)}\n`;
}

/** The settings of a workspace text, or the one message that refuses it. */
export function readWorkspace(text: string): Result<WorkspaceSettings> {
  if (text.length > kWorkspaceMaxSize) return fail(kWorkspaceTooLargeText);
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return fail(kWorkspaceNotJsonText);
  }
  const root = asObject(parsed);
  if (field(root, "kind") !== kWorkspaceKind) return fail(kWorkspaceWrongKindText);
  if (field(root, "schema_version") !== kWorkspaceSchemaVersion) return fail(kWorkspaceSchemaText);

  const serial = asObject(field(root, "serial"));
  const sla = asObject(field(root, "sla"));
  const wcet = asObject(field(root, "wcet"));
  const elf = asObject(field(root, "elf"));

  const portName = field(serial, "port_name");
  const baudRate = field(serial, "baud_rate");
  const unit = field(root, "display_unit");
  const warn = field(sla, "warn_percent");
  const allowance = field(wcet, "allowance_cycles");
  const elfName = field(elf, "name");
  const elfSha = field(elf, "sha256");

  return ok({
    serial: {
      portName: typeof portName === "string" && portName.length <= kMaxPortNameLength ? portName : "",
      baudRate: typeof baudRate === "number" && WORKSPACE_BAUD_RATES.includes(baudRate) ? baudRate : kDefaultBaudRate,
    },
    displayUnit: isDisplayUnit(unit) ? unit : "cycles",
    budgets: sanitizeBudgets(field(sla, "budgets")),
    warnPercent:
      typeof warn === "number" && Number.isInteger(warn) && warn >= 1 && warn <= 100 ? warn : kDefaultWarnPercent,
    wcetAllowance: typeof allowance === "number" && Number.isSafeInteger(allowance) && allowance >= 0 ? allowance : 0,
    elf:
      typeof elfName === "string" && elfName.length > 0 && elfName.length <= kMaxElfNameLength
        ? { name: elfName, sha256: isSha256(elfSha) ? elfSha : null }
        : null,
  });
}

/** The WCET allowance to save from its input text: a safe integer ≥ 0, else 0. */
export function allowanceFromText(text: string): number {
  const trimmed = text.trim();
  if (trimmed === "") return 0;
  const value = Number(trimmed);
  return Number.isSafeInteger(value) && value >= 0 ? value : 0;
}

/** The loaded ELF as far as the comparison needs it. */
export interface LoadedElf {
  name: string;
  sha256: string | null;
}

/** A note on whether the loaded ELF is the one the workspace expects; null when it names none. */
export function describeElfExpectation(expected: WorkspaceElf | null, loaded: LoadedElf | null): string | null {
  if (expected === null) return null;
  const label = expected.sha256 ? `${expected.name} (SHA-256 ${expected.sha256.slice(0, 12)}…)` : expected.name;
  if (loaded === null) return `Workspace expects firmware ELF ${label}; load it to resolve symbols.`;
  if (!expected.sha256 || !loaded.sha256)
    return `Workspace expects ${label}; loaded ${loaded.name} cannot be compared.`;
  if (expected.sha256 === loaded.sha256) return `Loaded ELF matches the workspace (${loaded.name}).`;
  return `Loaded ELF ${loaded.name} differs from the workspace's ${label}.`;
}

/** Status after a save; `portName` empty when no port is chosen. */
export function savedWorkspaceStatus(budgetCount: number, baudRate: number, portName: string): string {
  const port = portName ? ` on ${portName}` : "";
  return `Saved workspace: ${budgetCount} SLA budgets, ${baudRate} baud${port}. Capture data is not included.`;
}

/** Status after an open, with the notes gathered while applying the settings. */
export function openedWorkspaceStatus(
  fileName: string,
  budgetCount: number,
  baudRate: number,
  notes: readonly string[],
): string {
  const tail = notes.length > 0 ? `. ${notes.join("; ")}` : "";
  // A note that ends a sentence itself is not followed by a second full stop.
  const end = tail.endsWith(".") ? "" : ".";
  return `Opened workspace ${fileName}: ${budgetCount} SLA budgets, ${baudRate} baud${tail}${end}`;
}

export const kSerialKeptNote = "serial settings kept (disconnect to change them)";

export function portUnavailableNote(portName: string): string {
  return `port ${portName} is not available`;
}

export function restoredSymbolsNote(count: number, name: string): string {
  return `Restored ${count} cached symbols for ${name}`;
}

export const kWorkspaceOpenFailedTitle = "Workspace open failed";
export const kWorkspaceOpenFailedGuidance =
  "Check the workspace format and choose it again. No successful workspace load is claimed.";
