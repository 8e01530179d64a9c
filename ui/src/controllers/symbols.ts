// Symbol files: reading them (ELF through the page's reader and, inside the desktop shell, the back
// end's DWARF analysis; maps, nm listings and JSON symbol files as text), naming a snapshot's
// records from them, and attaching the caller sites' source lines and inlined frames that the back
// end resolves.

import type { ActionContext } from "../core/actions.ts";
import { callCommand } from "../bridge/commands.ts";
import { Sha256 } from "../model/base/sha256.ts";
import { crc32Update } from "../model/formats/crc32.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { withFacts } from "../model/formats/record_table.ts";
import { replaceCurrentSnapshot } from "../model/session/session_store.ts";
import { makeRecords } from "./parse.ts";
import {
  addressBatches,
  applySymbols,
  attachCallerFrames,
  distinctCallerSites,
  mergeElfFunctions,
} from "../model/symbols/apply_symbols.ts";
import type { ResolvedAddress } from "../model/symbols/apply_symbols.ts";
import type { ElfIdentity } from "../model/symbols/elf_identity.ts";
import { verifyElfBuild } from "../model/symbols/elf_identity.ts";
import { parseSymbolFile } from "../model/symbols/parse_symbol_file.ts";
import { checkStrictElf32 } from "../model/symbols/strict_elf32.ts";
import { readElfColumns, readResolvedColumns } from "../model/symbols/elf_columns.ts";
import type { SymbolBundle } from "../model/symbols/symbol_cache.ts";
import type { SymbolMap } from "../model/symbols/symbol_map.ts";

export interface LoadedSymbolFile {
  symbols: SymbolMap;
  identity: ElfIdentity | null;
}

// Bytes checked between two turns of the event loop: a few milliseconds' work.
const kChecksumSlice = 1 << 20;

/**
 * The CRC-32 and the SHA-256 (64 lower-case hex digits) of `bytes`, taken a slice at a time between
 * turns of the event loop: the web view's digest service holds the window for the whole file.
 */
async function fileChecksums(ctx: ActionContext, bytes: Uint8Array): Promise<{ checksum: number; sha256: string }> {
  const sha = new Sha256();
  let crc = 0xffffffff;
  for (let at = 0; at < bytes.length; at += kChecksumSlice) {
    if (at > 0) await new Promise<void>((resolve) => ctx.services.clock.setTimeout(resolve, 0));
    const end = Math.min(bytes.length, at + kChecksumSlice);
    sha.update(bytes.subarray(at, end));
    crc = crc32Update(crc, bytes, at, end);
  }
  return { checksum: (crc ^ 0xffffffff) >>> 0, sha256: sha.hex() };
}

/** 64 lower-case hex digits of the SHA-256 of `bytes` (see fileChecksums). */
export async function fileDigestHex(ctx: ActionContext, bytes: Uint8Array): Promise<string> {
  return (await fileChecksums(ctx, bytes)).sha256;
}

/**
 * The identity of symbols restored from the cache: the bundle's, with `checksum` where the bundle has
 * none, and no image handle (the back end's image belonged to an earlier run).
 */
export function cachedIdentity(bundle: SymbolBundle, checksum: number): ElfIdentity {
  return {
    name: bundle.name,
    checksum: bundle.checksum ?? checksum,
    sha256: bundle.sha256,
    dwarfHandle: null,
    hasDwarf: bundle.hasDwarf ?? null,
    architecture: bundle.architecture ?? null,
  };
}

/** Function lists longer than this are read, merged and applied with a frame between. */
const kFramedFunctions = 4096;

function nextFrame(ctx: ActionContext): Promise<void> {
  return new Promise((resolve) => ctx.services.clock.afterNextFrame(resolve));
}

/**
 * An ELF image's symbols and identity. The page's own reader gives the ELF32 function symbols (with
 * `strict`, for a watched file's reload, the image must also pass the structure check); inside the
 * desktop shell the back end's function list is laid over them and its image handle kept for
 * caller-site resolution. A failed back-end load fails the import with the back end's text.
 */
export async function importElfSymbols(
  ctx: ActionContext,
  name: string,
  bytes: Uint8Array,
  strict = false,
): Promise<LoadedSymbolFile> {
  let symbols = strict ? checkStrictElf32(bytes) : parseSymbolFile(bytes);
  // The back end's load starts first: the checksums are taken while the image goes to it.
  const load = ctx.services.bridge.isDesktopShell
    ? callCommand(ctx.services.bridge, "dwarf_load_elf_columns", bytes)
    : null;
  const checksumsFrom = performance.now();
  const checksums = fileChecksums(ctx, bytes).finally(() =>
    performance.measure("symbols: checksums", { start: checksumsFrom }),
  );
  let dwarfHandle: number | null = null;
  let hasDwarf: boolean | null = null;
  let architecture: string | null = null;
  if (load !== null) {
    const answer = await load;
    const functionsFrom = performance.now();
    const read = readElfColumns(answer);
    performance.measure("symbols: functions", { start: functionsFrom });
    if (!read.ok) throw read.error;
    const info = read.value;
    dwarfHandle = info.handle;
    hasDwarf = info.hasDwarf;
    architecture = info.architecture;
    // A large image's steps take some tens of milliseconds each: a frame between them, the names
    // applied after the last.
    const framed = info.functions.length > kFramedFunctions;
    if (framed) await nextFrame(ctx);
    const mapFrom = performance.now();
    symbols = mergeElfFunctions(symbols, Array.isArray(info.functions) ? info.functions : []);
    performance.measure("symbols: map", { start: mapFrom });
    if (framed) await nextFrame(ctx);
  }
  const { checksum, sha256 } = await checksums;
  const identity: ElfIdentity = { name, checksum, sha256, dwarfHandle, hasDwarf, architecture };
  return { symbols, identity };
}

export function readTextSymbols(bytes: Uint8Array): LoadedSymbolFile {
  return { symbols: parseSymbolFile(bytes), identity: null };
}

/** Caller-site requests in flight at once: the back end resolves one while the page reads another's answer. */
const kRequestsInFlight = 3;

/**
 * The dump with its caller sites' source lines and inlined frames, resolved by the back end from the
 * image behind `handle`; the same dump outside the shell, without a handle, without caller sites, or
 * when any request fails (an evicted image, a damaged one). More than 4096 distinct sites go in
 * several requests of at most 4096, a few in flight at once.
 */
export async function enrichCallerSites(
  ctx: ActionContext,
  handle: number | null | undefined,
  dump: ParsedDump,
): Promise<ParsedDump> {
  if (!ctx.services.bridge.isDesktopShell || handle === null || handle === undefined) return dump;
  const addresses = distinctCallerSites(dump);
  if (addresses.length === 0) return dump;
  const from = performance.now();
  const batches = addressBatches(addresses);
  const answers: ResolvedAddress[][] = [];
  let next = 0;
  let failed = false;
  const requests = async (): Promise<void> => {
    while (next < batches.length && !failed) {
      const k = next++;
      try {
        const read = readResolvedColumns(
          await callCommand(ctx.services.bridge, "dwarf_resolve_return_addresses_columns", {
            handle,
            addresses: batches[k] as number[],
          }),
        );
        if (!read.ok) throw read.error;
        answers[k] = read.value;
      } catch (reason) {
        failed = true;
        throw reason;
      }
    }
  };
  try {
    await Promise.all(Array.from({ length: Math.min(kRequestsInFlight, batches.length) }, requests));
  } catch {
    return dump;
  }
  const attached = attachCallerFrames(dump, answers.flat());
  performance.measure("symbols: callers", { start: from });
  return attached;
}

/**
 * The snapshot named from `symbols` and, with `resolveCallers` and the identity's image handle, its
 * caller sites resolved. It records the symbols applied (`symbolInfo`: the ELF identity, null for a
 * map, nm or JSON file, and the symbol count) and keeps what else the page recorded about `dump`.
 */
export async function applyAndEnrich(
  ctx: ActionContext,
  dump: ParsedDump,
  symbols: SymbolMap,
  identity: ElfIdentity | null,
  resolveCallers = true,
): Promise<ParsedDump> {
  const applied = applySymbols(dump, symbols);
  const enriched = resolveCallers ? await enrichCallerSites(ctx, identity?.dwarfHandle ?? null, applied) : applied;
  return withFacts(enriched, { symbolInfo: { identity, count: symbols.size } });
}

/**
 * Names the latest current snapshot from `symbols` (unless the demo or a build mismatch forbids it),
 * reusing `enriched` when it was made from that snapshot (with the same symbols).
 */
export async function updateCurrentWithSymbols(
  ctx: ActionContext,
  symbols: SymbolMap,
  identity: ElfIdentity | null,
  enriched: { from: ParsedDump; to: ParsedDump } | null,
): Promise<void> {
  const session = ctx.store.getState().session;
  const current = session.currentDump;
  if (session.source === "DEMO" || !current || verifyElfBuild(current, identity).state === "mismatch") return;
  const next =
    enriched && enriched.from === current ? enriched.to : await applyAndEnrich(ctx, current, symbols, identity, false);
  const recordsFrom = performance.now();
  await makeRecords(ctx, next, current);
  performance.measure("symbols: records", { start: recordsFrom });
  ctx.store.setState((s) => {
    if (s.session.currentDump !== current) return s;
    const replaced = replaceCurrentSnapshot(s.session, next);
    return replaced.ok ? { ...s, session: replaced.value } : s;
  });
}
