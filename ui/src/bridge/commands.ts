// The back end's commands as the page calls them: arguments and answer per command, with the answer
// checked at the boundary so a controller never works on a value of the wrong shape. A failed call
// or a malformed answer rejects with one error text (a string), shown to the user as it stands.

import type { ParsedDump } from "../model/formats/records.ts";
import type { ElfDebugInfo, ElfFunction, ResolvedAddress } from "../model/symbols/apply_symbols.ts";
import type { PortInfo } from "../model/target/ports.ts";
import type { CaptureProgress } from "../model/target/transports.ts";
import type { UpdatePolicy } from "../model/updates/update_policy.ts";
import type { Bridge, Channel, InvokeOptions } from "./types.ts";

// The answer records are the model's own types; they are named here too for the bridge's users.
// A capture's progress: `expected` is the bytes the reply needs for the located packet, null until
// a packet is located.
export type { CaptureProgress, ElfDebugInfo, ElfFunction, PortInfo, ResolvedAddress };

export interface WatchSelection {
  id: number;
  name: string;
  path: string;
}

export interface FileContent {
  revision: string;
  bytes: number[];
}

export type { UpdateMode, UpdatePolicy } from "../model/updates/update_policy.ts";

/** A release found by the updater's check; only `id` matters when it is handed back to install. */
export interface UpdateDescriptor {
  id: number;
  version: string;
  currentVersion?: string;
  date: string | null;
  body: string | null;
}

/** The updater's download events, posted in order on the install call's channel. */
export type UpdateDownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data?: { chunkLength?: number } }
  | { event: "Finished"; data?: unknown };

export interface OfflineBundleValidation {
  valid: boolean;
  installer_bytes: number;
  message: string;
}

/** Arguments and answer of every command the page calls. */
export interface Commands {
  tcp_connect: { args: { endpoint: string }; answer: null };
  tcp_disconnect: { args: Record<string, never>; answer: null };
  tcp_capture: { args: { timeoutMs: number; progress: Channel<CaptureProgress> }; answer: Uint8Array | number[] };
  tcp_target_command: { args: { command: string }; answer: number[] };
  serial_list_ports: { args: Record<string, never>; answer: PortInfo[] };
  serial_connect: { args: { portName: string; baudRate: number }; answer: null };
  serial_disconnect: { args: Record<string, never>; answer: null };
  serial_capture: { args: { timeoutMs: number; progress: Channel<CaptureProgress> }; answer: Uint8Array | number[] };
  serial_target_command: { args: { command: string }; answer: number[] };
  parse_dump_bytes: { args: { bytes: Uint8Array | number[]; salvage: boolean }; answer: ParsedDump };
  /** The same decoding as parse_dump_bytes, answered as columns (model/formats/prof_bin/columns.ts). */
  parse_dump_columns: { args: { bytes: Uint8Array | number[]; salvage: boolean }; answer: Uint8Array };
  /** The decoded stream as a columnar answer (model/formats/prof_stream/columns.ts reads it). */
  parse_stream_columns: { args: { bytes: Uint8Array; verifyCrc: boolean }; answer: Uint8Array };
  dwarf_load_elf: { args: Uint8Array; answer: ElfDebugInfo };
  dwarf_resolve_return_addresses: { args: { handle: number; addresses: number[] }; answer: ResolvedAddress[] };
  /** The same two answered as columns (model/symbols/elf_columns.ts reads them). */
  dwarf_load_elf_columns: { args: Uint8Array; answer: Uint8Array };
  dwarf_resolve_return_addresses_columns: { args: { handle: number; addresses: number[] }; answer: Uint8Array };
  select_watch_file: { args: { kind: "snapshot" | "elf" }; answer: WatchSelection | null };
  read_watch_file: { args: { id: number; previousRevision: string | null }; answer: FileContent | null };
  release_watch_file: { args: { id: number }; answer: null };
  updates_get_policy: { args: Record<string, never>; answer: UpdatePolicy };
  updates_set_policy: { args: { policy: UpdatePolicy }; answer: UpdatePolicy };
  updates_verify_offline_bundle: {
    args: { installerPath: string; sigPath: string; expectedPubkeyStr: string | null };
    answer: OfflineBundleValidation;
  };
  process_restart: { args: Record<string, never>; answer: null };
  updater_check: { args: Record<string, never>; answer: UpdateDescriptor | null };
  updater_download_and_install: {
    args: { update: UpdateDescriptor; onEvent: Channel<UpdateDownloadEvent> };
    answer: null;
  };
}

export type CommandName = keyof Commands;

type Check = (value: unknown) => boolean;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isNull: Check = (v) => v === null;
const isByteArray: Check = (v) => Array.isArray(v) || v instanceof Uint8Array;
const isArrayOfObjects: Check = (v) => Array.isArray(v) && v.every(isObject);
const orNull =
  (check: Check): Check =>
  (v) =>
    v === null || check(v);
const hasKeys =
  (...keys: string[]): Check =>
  (v) =>
    isObject(v) && keys.every((k) => k in v);

const kAnswerChecks: { [K in CommandName]: Check } = {
  tcp_connect: isNull,
  tcp_disconnect: isNull,
  tcp_capture: isByteArray,
  tcp_target_command: isByteArray,
  serial_list_ports: isArrayOfObjects,
  serial_connect: isNull,
  serial_disconnect: isNull,
  serial_capture: isByteArray,
  serial_target_command: isByteArray,
  parse_dump_bytes: (v) =>
    hasKeys("header", "records", "crcValid")(v) && Array.isArray((v as { records: unknown }).records),
  parse_dump_columns: (v) => v instanceof Uint8Array,
  parse_stream_columns: (v) => v instanceof Uint8Array && v.byteOffset === 0,
  dwarf_load_elf: (v) => hasKeys("handle", "architecture", "hasDwarf", "functions")(v),
  dwarf_resolve_return_addresses: isArrayOfObjects,
  dwarf_load_elf_columns: (v) => v instanceof Uint8Array && v.byteOffset === 0,
  dwarf_resolve_return_addresses_columns: (v) => v instanceof Uint8Array && v.byteOffset === 0,
  select_watch_file: orNull(hasKeys("id", "name", "path")),
  read_watch_file: orNull(hasKeys("revision", "bytes")),
  release_watch_file: isNull,
  updates_get_policy: hasKeys("mode"),
  updates_set_policy: hasKeys("mode"),
  updates_verify_offline_bundle: hasKeys("valid"),
  process_restart: () => true,
  updater_check: orNull((v) => hasKeys("id", "version")(v) && typeof (v as { version: unknown }).version === "string"),
  updater_download_and_install: () => true,
};

// Commands whose answers carry unsigned 64-bit values that the page keeps exactly (as BigInt) and
// sends back unchanged; every other answer's numbers are doubles.
const kExactIntegerAnswers: ReadonlySet<CommandName> = new Set<CommandName>([
  "updates_get_policy",
  "updates_set_policy",
]);

// Commands whose byte-buffer answers the page reads as bytes (columnar answers, captured packets),
// not as numbers.
const kByteAnswers: ReadonlySet<CommandName> = new Set<CommandName>([
  "tcp_capture",
  "serial_capture",
  "parse_dump_columns",
  "parse_stream_columns",
  "dwarf_load_elf_columns",
  "dwarf_resolve_return_addresses_columns",
]);

function invokeOptions(name: CommandName): InvokeOptions | undefined {
  if (kExactIntegerAnswers.has(name)) return { exactIntegers: true };
  if (kByteAnswers.has(name)) return { bytes: true };
  return undefined;
}

/** Calls a command and checks its answer's shape; rejects with the error text. */
export async function callCommand<K extends CommandName>(
  bridge: Bridge,
  name: K,
  args: Commands[K]["args"],
): Promise<Commands[K]["answer"]> {
  const answer = await bridge.invoke<unknown>(name, args as Record<string, unknown> | Uint8Array, invokeOptions(name));
  if (!kAnswerChecks[name](answer)) throw `Unexpected answer from ${name}`;
  return answer as Commands[K]["answer"];
}
