// The back end's commands as the page calls them: arguments and answer per command, with the answer
// checked at the boundary so a controller never works on a value of the wrong shape. A failed call
// or a malformed answer rejects with one error text (a string), shown to the user as it stands.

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

/** One command as the page calls it: its arguments and answer (types only) and how its answer is read. */
interface CommandEntry<Args, Answer> {
  /** Whether an answer has the command's shape. */
  readonly check: Check;
  /** How the shell reads the answer; absent: every number is a double. */
  readonly options?: InvokeOptions;
  /** Never set: carries the argument and answer types. */
  readonly types?: { args: Args; answer: Answer };
}

const command = <Args, Answer>(check: Check, options?: InvokeOptions): CommandEntry<Args, Answer> => ({
  check,
  options,
});

// The unsigned 64-bit values of these answers are kept exactly (as BigInt) and sent back unchanged.
const kExactIntegers: InvokeOptions = { exactIntegers: true };
// Byte-buffer answers read as bytes (columnar answers, captured packets), not as numbers.
const kBytes: InvokeOptions = { bytes: true };

type NoArgs = Record<string, never>;
type CaptureArgs = { timeoutMs: number; progress: Channel<CaptureProgress> };
type Bytes = Uint8Array | number[];

/** Every command the page calls, with its arguments, its answer and how the answer is checked and read. */
const kCommands = {
  tcp_connect: command<{ endpoint: string }, null>(isNull),
  tcp_disconnect: command<NoArgs, null>(isNull),
  tcp_capture: command<CaptureArgs, Bytes>(isByteArray, kBytes),
  tcp_target_command: command<{ command: string }, number[]>(isByteArray),
  serial_list_ports: command<NoArgs, PortInfo[]>(isArrayOfObjects),
  serial_connect: command<{ portName: string; baudRate: number }, null>(isNull),
  serial_disconnect: command<NoArgs, null>(isNull),
  serial_capture: command<CaptureArgs, Bytes>(isByteArray, kBytes),
  serial_target_command: command<{ command: string }, number[]>(isByteArray),
  /** The snapshot's decoding, answered as columns (model/formats/prof_bin/columns.ts). */
  parse_dump_columns: command<{ bytes: Bytes; salvage: boolean }, Uint8Array>((v) => v instanceof Uint8Array, kBytes),
  /** The decoded stream as a columnar answer (model/formats/prof_stream/columns.ts reads it). */
  parse_stream_columns: command<{ bytes: Uint8Array; verifyCrc: boolean }, Uint8Array>(
    (v) => v instanceof Uint8Array && v.byteOffset === 0,
    kBytes,
  ),
  /**
   * One piece of a stream sent in consecutive pieces, continuing after the previous piece's last
   * accepted sequence number; answered as where its events are and what it counted
   * (model/formats/prof_stream/pieces.ts reads it).
   */
  parse_stream_piece: command<
    { bytes: Uint8Array; verifyCrc: boolean; sequenceSeen: boolean; sequence: number; last: boolean },
    Uint8Array
  >((v) => v instanceof Uint8Array && v.byteOffset === 0, kBytes),
  /** An ELF's functions and build facts, answered as columns (model/symbols/elf_columns.ts). */
  dwarf_load_elf_columns: command<Uint8Array, Uint8Array>((v) => v instanceof Uint8Array && v.byteOffset === 0, kBytes),
  /** Caller lines of return addresses, answered as columns (model/symbols/elf_columns.ts). */
  dwarf_resolve_return_addresses_columns: command<{ handle: number; addresses: number[] }, Uint8Array>(
    (v) => v instanceof Uint8Array && v.byteOffset === 0,
    kBytes,
  ),
  select_watch_file: command<{ kind: "snapshot" | "elf" }, WatchSelection | null>(
    orNull(hasKeys("id", "name", "path")),
  ),
  read_watch_file: command<{ id: number; previousRevision: string | null }, FileContent | null>(
    orNull(hasKeys("revision", "bytes")),
  ),
  release_watch_file: command<{ id: number }, null>(isNull),
  updates_get_policy: command<NoArgs, UpdatePolicy>(hasKeys("mode"), kExactIntegers),
  updates_set_policy: command<{ policy: UpdatePolicy }, UpdatePolicy>(hasKeys("mode"), kExactIntegers),
  updates_verify_offline_bundle: command<
    { installerPath: string; sigPath: string; expectedPubkeyStr: string | null },
    OfflineBundleValidation
  >(hasKeys("valid")),
  process_restart: command<NoArgs, null>(() => true),
  updater_check: command<NoArgs, UpdateDescriptor | null>(
    orNull((v) => hasKeys("id", "version")(v) && typeof (v as { version: unknown }).version === "string"),
  ),
  updater_download_and_install: command<{ update: UpdateDescriptor; onEvent: Channel<UpdateDownloadEvent> }, null>(
    () => true,
  ),
};

/** Arguments and answer of every command the page calls. */
export type Commands = {
  [K in keyof typeof kCommands]: (typeof kCommands)[K] extends CommandEntry<infer Args, infer Answer>
    ? { args: Args; answer: Answer }
    : never;
};

export type CommandName = keyof Commands;

/** Calls a command and checks its answer's shape; rejects with the error text. */
export async function callCommand<K extends CommandName>(
  bridge: Bridge,
  name: K,
  args: Commands[K]["args"],
): Promise<Commands[K]["answer"]> {
  const entry: CommandEntry<unknown, unknown> = kCommands[name];
  const answer = await bridge.invoke<unknown>(name, args as Record<string, unknown> | Uint8Array, entry.options);
  if (!entry.check(answer)) throw `Unexpected answer from ${name}`;
  return answer as Commands[K]["answer"];
}
