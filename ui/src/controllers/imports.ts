// File imports: snapshots, baselines, timelines and symbol files from the Open menu, the welcome
// card, the comparison view and drops, each under the one import guard. Watched-file reloads come
// through importSnapshot / importSymbols with a still-current check.

import type { ActionContext } from "../core/actions.ts";
import { dropRoute, kImportKinds } from "../core/import_kinds.ts";
import type { ImportKind } from "../core/import_kinds.ts";
import type { ElfIdentity } from "../core/state.ts";
import { isBusy } from "../core/reasons.ts";
import { selectSpanNaming } from "../core/selectors.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { setBaseline, setCurrentSnapshot, setStream } from "../model/session/session_store.ts";
import { storeSymbolBundle } from "../model/symbols/symbol_cache.ts";
import type { SymbolMap } from "../model/symbols/symbol_map.ts";
import { clearOperationError, errorText, reportOperationError, setStatus } from "./feedback.ts";
import {
  advanceCaptureGeneration,
  advanceSymbolGeneration,
  captureGeneration,
  stopLive,
  symbolGeneration,
} from "./generations.ts";
import { processCapturedDump } from "./capture.ts";
import { makeRecords, openStream, parseDump } from "./parse.ts";
import type { StreamBytes } from "./parse.ts";
import { withAlarmLast } from "./sla_alarm.ts";
import { verifyElfBuild } from "../model/symbols/elf_identity.ts";
import { applyAndEnrich, importElfSymbols, readTextSymbols, updateCurrentWithSymbols } from "./symbols.ts";
import type { LoadedSymbolFile } from "./symbols.ts";
import { stopWatching } from "./watch.ts";

export { processCapturedDump };

/** A file to import: a browser File, or the bytes of a watched file under its name. */
export interface ImportFile {
  readonly name: string;
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
  /** Part of the file, for reading a large one in parts (a browser File has it). */
  slice?(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

/** A still-current check: false once the watch that started a reload was replaced or stopped. */
export type StillCurrent = () => boolean;

export const kElfSizeLimit = 64 * 1024 * 1024;
export const kFileSizeLimit = 256 * 1024 * 1024;

/** The import guard's texts: each kind's (core/import_kinds.ts), and a drop's. */
export const IMPORT_LABELS = {
  ...(Object.fromEntries(kImportKinds.map((row) => [row.kind, row.label])) as Record<ImportKind, string>),
  dropped: "Importing dropped files.",
} as const;

/**
 * The bytes of a file, refused before reading when it is too large to hold: an ELF above 64 MiB with
 * the back end's own text, anything else above 256 MiB.
 */
export async function readFileBytes(file: ImportFile): Promise<Uint8Array> {
  refuseTooLarge(file);
  return new Uint8Array(await file.arrayBuffer());
}

function refuseTooLarge(file: ImportFile): void {
  if (file.name.toLowerCase().endsWith(".elf") && file.size > kElfSizeLimit) throw "ELF files must not exceed 64 MiB.";
  if (file.size > kFileSizeLimit) throw `File is too large to import (${file.size} bytes; the limit is 256 MiB).`;
}

/**
 * A file as a stream's bytes, refused first when too large: read part by part when the file can be
 * sliced, so a large stream is never held whole on the page's thread; else read once.
 */
function streamBytesOf(file: ImportFile): StreamBytes {
  refuseTooLarge(file);
  const { slice } = file;
  if (slice) {
    return {
      size: file.size,
      read: async (start, end) => new Uint8Array(await slice.call(file, start, end).arrayBuffer()),
    };
  }
  let whole: Promise<Uint8Array> | null = null;
  return {
    size: file.size,
    read: async (start, end) => {
      whole ??= readFileBytes(file);
      return (await whole).slice(start, end);
    },
  };
}

/**
 * The import guard around every user-started import; answers the task's result, false on failure.
 * An SLA alarm that the import raises is the status it leaves.
 */
export async function runImport(ctx: ActionContext, label: string, task: () => Promise<boolean>): Promise<boolean> {
  if (isBusy(ctx.store.getState())) {
    reportOperationError(
      ctx,
      "Import not started",
      "Another operation is still in progress.",
      "Wait for it to finish, then select the file again.",
    );
    return false;
  }
  ctx.store.setState((st) => ({ ...st, imports: { ...st.imports, pending: label } }));
  clearOperationError(ctx);
  try {
    return await withAlarmLast(ctx, task);
  } catch (reason) {
    reportOperationError(
      ctx,
      "Import failed",
      errorText(reason),
      "Check the selected file and try again. No successful import is claimed.",
    );
    return false;
  } finally {
    ctx.store.setState((st) => ({ ...st, imports: { ...st.imports, pending: null } }));
  }
}

function closeInspector(ctx: ActionContext): void {
  ctx.store.setState((s) => (s.view.inspectorOpen ? { ...s, view: { ...s.view, inspectorOpen: false } } : s));
}

export async function importSnapshot(ctx: ActionContext, file: ImportFile, check?: StillCurrent): Promise<boolean> {
  const reload = check !== undefined;
  if (!reload) await stopWatching(ctx, "snapshot");
  const generation = advanceCaptureGeneration(ctx);
  const symbolGen = symbolGeneration(ctx);
  stopLive(ctx);
  const stale = (): boolean =>
    captureGeneration(ctx) !== generation || (reload && (!check() || symbolGeneration(ctx) !== symbolGen));
  try {
    const bytes = await readFileBytes(file);
    let dump: ParsedDump;
    if (!reload) {
      dump = await processCapturedDump(ctx, bytes);
    } else {
      dump = await parseDump(ctx, bytes, false);
      if (!dump.crcValid) throw "Snapshot CRC-32 verification failed";
    }
    if (stale()) return false;
    if (reload) {
      const { loaded, identity } = ctx.store.getState().symbols;
      if (loaded && (!identity || verifyElfBuild(dump, identity).state !== "mismatch")) {
        dump = await applyAndEnrich(ctx, dump, loaded, identity);
        if (stale()) return false;
      }
    }
    await makeRecords(ctx, dump);
    if (stale()) return false;
    const loadedDump = dump;
    ctx.store.setState((s) => ({
      ...s,
      session: setCurrentSnapshot(s.session, loadedDump, "FILE", file.name),
      view: { ...s.view, selected: loadedDump.records[0] ?? null, inspectorOpen: false },
    }));
    setStatus(
      ctx,
      `Loaded ${file.name} (${bytes.length} bytes, PROF-BIN v${dump.header.version}, ${dump.records.length} records)`,
    );
    return true;
  } catch (reason) {
    if (reload) throw reason;
    reportOperationError(
      ctx,
      "Snapshot import failed",
      `${file.name}: ${errorText(reason)}`,
      "The last successful capture is retained. Choose a valid snapshot; enable salvage explicitly only if you accept damaged data.",
    );
    return false;
  }
}

export async function importBaseline(ctx: ActionContext, file: ImportFile): Promise<boolean> {
  const generation = advanceCaptureGeneration(ctx);
  stopLive(ctx);
  try {
    const bytes = await readFileBytes(file);
    const dump = await processCapturedDump(ctx, bytes);
    if (captureGeneration(ctx) !== generation) return false;
    await makeRecords(ctx, dump);
    if (captureGeneration(ctx) !== generation) return false;
    ctx.store.setState((s) => ({ ...s, session: setBaseline(s.session, dump) }));
    closeInspector(ctx);
    const id = (dump.header.sessionId >>> 0).toString(16).toUpperCase();
    setStatus(ctx, `Loaded baseline ${file.name} (${dump.records.length} records, session 0x${id})`);
    return true;
  } catch (reason) {
    reportOperationError(
      ctx,
      "Baseline import failed",
      `${file.name}: ${errorText(reason)}`,
      "The previous baseline is retained. Choose a valid snapshot from the intended build and scope.",
    );
    return false;
  }
}

export async function importTimeline(ctx: ActionContext, file: ImportFile): Promise<boolean> {
  await stopWatching(ctx, "snapshot");
  const generation = advanceCaptureGeneration(ctx);
  stopLive(ctx);
  try {
    // The worker starts while the file is read and decoded, ready for the timeline.
    ctx.services.worker.warm();
    const bytes = streamBytesOf(file);
    const salvage = ctx.store.getState().target.salvage;
    const naming = selectSpanNaming(ctx.store.getState());
    const opened = await openStream(ctx, bytes, !salvage, naming);
    const stream = salvage ? { ...opened.stream, crcUnchecked: true } : opened.stream;
    const scene = opened.scene;
    if (captureGeneration(ctx) !== generation) return false;
    // The stream and its timeline arrive together, so the view draws at once.
    ctx.store.setState((s) => ({
      ...s,
      session: setStream(s.session, stream),
      timeline: { scene, source: { stream, symbols: naming.symbols, taskNames: naming.taskNames } },
      view: { ...s.view, active: "timeline", inspectorOpen: false },
    }));
    setStatus(
      ctx,
      `Loaded stream ${file.name}: ${stream.events.length} events (${stream.stats.framesValid} valid frames)`,
    );
    return true;
  } catch (reason) {
    reportOperationError(
      ctx,
      "Timeline import failed",
      `${file.name}: ${errorText(reason)}`,
      "Choose a supported .stream or .stfr capture. Previous successfully loaded data is retained.",
    );
    return false;
  }
}

/** Reads a symbol file; a reload of an ELF must pass the strict 32-bit structure check. */
async function readSymbolFile(
  ctx: ActionContext,
  file: ImportFile,
  bytes: Uint8Array,
  strictElf: boolean,
): Promise<LoadedSymbolFile> {
  if (file.name.toLowerCase().endsWith(".elf")) return importElfSymbols(ctx, file.name, bytes, strictElf);
  return readTextSymbols(bytes);
}

export async function importSymbols(ctx: ActionContext, file: ImportFile, check?: StillCurrent): Promise<boolean> {
  const reload = check !== undefined;
  if (!reload) await stopWatching(ctx, "elf");
  const symbolGen = advanceSymbolGeneration(ctx);
  const captureGen = captureGeneration(ctx);
  const stale = (): boolean =>
    symbolGeneration(ctx) !== symbolGen || captureGeneration(ctx) !== captureGen || (reload && !check());
  try {
    const readFrom = performance.now();
    const bytes = await readFileBytes(file);
    performance.measure("symbols: read", { start: readFrom });
    const { symbols, identity } = await readSymbolFile(ctx, file, bytes, reload);
    if (stale()) return false;
    if (symbols.size === 0) {
      if (reload) throw `No function symbols found in ${file.name}`;
      reportOperationError(
        ctx,
        "Symbols not loaded",
        `No function symbols were found in ${file.name}.`,
        "Choose an ELF, map or symbol file with supported function symbols. Previous data is retained.",
      );
      return false;
    }
    const start = ctx.store.getState().session;
    const startDump = start.currentDump;
    const build = verifyElfBuild(startDump, identity).state;
    let enriched: { from: ParsedDump; to: ParsedDump } | null = null;
    if (start.source !== "DEMO" && startDump && build !== "mismatch") {
      enriched = { from: startDump, to: await applyAndEnrich(ctx, startDump, symbols, identity) };
      if (stale()) return false;
    }
    ctx.store.setState((s) => ({ ...s, symbols: { ...s.symbols, loaded: symbols, identity } }));
    await updateCurrentWithSymbols(ctx, symbols, identity, enriched);
    // Stored once the snapshot shows the names: the cache is read by later captures only.
    storeInCache(ctx, file.name, symbols, identity);
    const dwarf = identity?.hasDwarf ? " (DWARF source lines active)" : "";
    setStatus(
      ctx,
      build === "mismatch"
        ? `ELF build mismatch: ${file.name}. Symbols were not applied to this run.`
        : `Loaded ${symbols.size} symbols from ${file.name}${dwarf} for the current run only. ${
            build === "match"
              ? "Build checksum matches."
              : "Build identity is unverified; future captures require their own symbols."
          }`,
    );
    return true;
  } catch (reason) {
    if (reload) throw reason;
    reportOperationError(
      ctx,
      "Symbol import failed",
      `${file.name}: ${errorText(reason)}`,
      "Check the symbol file and retry. The last successful capture remains available.",
    );
    return false;
  }
}

function storeInCache(ctx: ActionContext, name: string, symbols: SymbolMap, identity: ElfIdentity | null): void {
  const storage = ctx.services.storage;
  if (!storage) return;
  storeSymbolBundle(
    {
      name,
      kind: identity ? "elf" : "symbols",
      checksum: identity?.checksum ?? null,
      sha256: identity?.sha256 ?? null,
      hasDwarf: identity?.hasDwarf ?? null,
      architecture: identity?.architecture ?? null,
      symbols,
    },
    new Date(ctx.services.clock.now()),
    storage,
  );
}

/** One kind's import of one file; answers whether it was loaded. */
export type Importer = (ctx: ActionContext, file: ImportFile) => Promise<boolean>;

/** This module's importers, by kind; the others live with their own features. */
export const kFileImporters = {
  snapshot: (ctx, file) => importSnapshot(ctx, file),
  timeline: importTimeline,
  symbols: (ctx, file) => importSymbols(ctx, file),
  baseline: importBaseline,
} satisfies Partial<Record<ImportKind, Importer>>;

/** The importers a drop may use besides this module's (`kFileImporters`), by kind. */
export type OtherImporters = Partial<Record<ImportKind, Importer>>;

type DropRoute = { entry: string; run: Importer };

function dropRouteOf(name: string, other: OtherImporters): DropRoute | null {
  const route = dropRoute(name);
  const run = route && (other[route.kind] ?? (kFileImporters as OtherImporters)[route.kind]);
  return route && run ? { entry: `${route.entry} (${name})`, run } : null;
}

/** The drop handler: each file by its name, in order; the first failure stops the rest. */
export async function routeDroppedFiles(
  ctx: ActionContext,
  files: readonly ImportFile[],
  other: OtherImporters = {},
): Promise<boolean> {
  if (files.length === 0) return false;
  return runImport(ctx, IMPORT_LABELS.dropped, async () => {
    const entries: string[] = [];
    for (const file of files) {
      const route = dropRouteOf(file.name, other);
      if (!route) {
        reportOperationError(
          ctx,
          "File not imported",
          `Unsupported file type: ${file.name}.`,
          "Use Open to select a snapshot, timeline, symbols, report or workspace in a supported format.",
        );
        return false;
      }
      if (!(await route.run(ctx, file))) return false;
      entries.push(route.entry);
    }
    const onlyWorkspace = entries.length === 1 && entries[0]?.startsWith("Workspace (");
    if (!onlyWorkspace) setStatus(ctx, `Drag & Drop complete: Loaded ${entries.join(" + ")}`);
    return true;
  });
}

/** The watched-file reload step: the bytes as a file under the selection's name. */
export function reloadWatched(ctx: ActionContext) {
  return (
    kind: "snapshot" | "elf",
    file: { name: string },
    bytes: Uint8Array,
    check: StillCurrent,
  ): Promise<boolean> => {
    const asFile: ImportFile = {
      name: file.name,
      size: bytes.length,
      arrayBuffer: () =>
        Promise.resolve(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) as ArrayBuffer),
    };
    return withAlarmLast(ctx, () =>
      kind === "elf" ? importSymbols(ctx, asFile, check) : importSnapshot(ctx, asFile, check),
    );
  };
}
