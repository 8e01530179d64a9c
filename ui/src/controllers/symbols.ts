// Symbol files: reading them (ELF through the page's reader and, inside the desktop shell, the back
// end's DWARF analysis; maps, nm listings and JSON symbol files as text) and naming a snapshot's
// records from them.

import type { ActionContext } from "../app/actions/registry.ts";
import type { ElfIdentity } from "../model/symbols/elf_identity.ts";
import { callCommand } from "../bridge/commands.ts";
import { crc32 } from "../model/formats/crc32.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { readElf32Symbols } from "../model/symbols/elf32_symbols.ts";
import { parseSymbolFile } from "../model/symbols/parse_symbol_file.ts";
import type { SymbolEntry, SymbolMap } from "../model/symbols/symbol_map.ts";
import { normalizeAddress } from "../model/symbols/symbol_map.ts";

export interface LoadedSymbolFile {
  symbols: SymbolMap;
  identity: ElfIdentity | null;
}

/** 64 lower-case hex digits of the SHA-256 of `bytes`; null where the web view has no digest. */
export async function fileDigestHex(bytes: Uint8Array): Promise<string | null> {
  try {
    const digest = await globalThis.crypto.subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>);
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
  } catch {
    return null;
  }
}

/** An ELF image's symbols and identity; inside the shell the back end adds names and sources. */
export async function importElfSymbols(ctx: ActionContext, name: string, bytes: Uint8Array): Promise<LoadedSymbolFile> {
  let symbols = readElf32Symbols(bytes);
  let dwarfHandle: number | null = null;
  let hasDwarf = false;
  let architecture: string | null = null;
  if (ctx.services.bridge.isDesktopShell) {
    const info = await callCommand(ctx.services.bridge, "dwarf_load_elf", bytes);
    dwarfHandle = info.handle;
    hasDwarf = info.hasDwarf;
    architecture = info.architecture;
    const merged: SymbolMap = new Map(symbols);
    for (const fn of info.functions) {
      const entry: SymbolEntry = { name: fn.name, size: fn.size };
      if (fn.demangled !== null) entry.demangled = fn.demangled;
      if (fn.source !== null) entry.source = fn.source;
      merged.set(normalizeAddress(fn.address), entry);
    }
    symbols = merged;
  }
  const identity: ElfIdentity = {
    name,
    checksum: crc32(bytes),
    sha256: await fileDigestHex(bytes),
    dwarfHandle,
    hasDwarf,
    architecture,
  };
  return { symbols, identity };
}

export function readTextSymbols(bytes: Uint8Array): LoadedSymbolFile {
  return { symbols: parseSymbolFile(bytes), identity: null };
}

/** The snapshot with its records named from `symbols` (a new object; the input is unchanged). */
export async function applyAndEnrich(
  _ctx: ActionContext,
  dump: ParsedDump,
  symbols: SymbolMap,
  _identity: ElfIdentity | null,
): Promise<ParsedDump> {
  const name = (address: number): string | undefined => symbols.get(normalizeAddress(address))?.name;
  return {
    ...dump,
    records: dump.records.map((r) => ({
      ...r,
      functionName: name(r.fnAddress) ?? r.functionName,
      callerName: r.callerSite === 0 ? r.callerName : (name(r.callerSite) ?? r.callerName),
    })),
  };
}
