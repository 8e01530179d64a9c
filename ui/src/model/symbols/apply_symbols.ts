// Naming a dump's records from a symbol map, merging the back end's ELF function list into the
// page's own, and attaching the source frames the back end resolves for caller sites.
//
// Every application starts each record from its placeholder form ("0x" and eight hex digits,
// "<root>" for caller site 0, "??:0", no demangled name, caller source or inline frames), so a
// record never keeps a name from an earlier symbol file that the new one does not cover.

import { hex8 } from "../formats/prof_bin/reader.ts";
import type { MetricRecord, ParsedDump, SourceFrame } from "../formats/records.ts";
import {
  RecordTable,
  factsOf,
  kNamedCaller,
  kNamedFunction,
  sameData,
  tableDump,
  tableOf,
} from "../formats/record_table.ts";
import type { RecordNaming } from "../formats/record_table.ts";
import { buildSymbolIndex, normalizeAddress, resolveAddress } from "./symbol_map.ts";
import type { SymbolEntry, SymbolIndex, SymbolMap } from "./symbol_map.ts";

/** One function of the back end's ELF analysis. */
export interface ElfFunction {
  address: number;
  size: number;
  name: string;
  demangled: string | null;
  source: string | null;
}

/** The back end's answer to an ELF load. */
export interface ElfDebugInfo {
  handle: number;
  architecture: string;
  hasDwarf: boolean;
  functions: ElfFunction[];
}

/** The back end's frames for one requested caller site, innermost first. */
export interface ResolvedAddress {
  address: number;
  frames: SourceFrame[];
}

/** Addresses the back end resolves per request. */
export const kMaxAddressesPerRequest = 4096;

const indexCache = new WeakMap<SymbolMap, SymbolIndex>();

/** The lookup index of a map, built once per map object (maps are never changed after loading). */
export function symbolIndexOf(map: SymbolMap): SymbolIndex {
  let index = indexCache.get(map);
  if (!index) {
    index = buildSymbolIndex(map);
    indexCache.set(map, index);
  }
  return index;
}

/** A copy of the record with the names and locations the decoder gave it. */
export function placeholderRecord(record: MetricRecord): MetricRecord {
  const out: MetricRecord = {
    ...record,
    functionName: hex8(record.fnAddress),
    callerName: record.callerSite === 0 ? "<root>" : hex8(record.callerSite),
    sourceLocation: "??:0",
  };
  if (out.demangledName !== undefined) delete out.demangledName;
  if (out.callerSourceLocation !== undefined) delete out.callerSourceLocation;
  if (out.callerInlineFrames !== undefined) delete out.callerInlineFrames;
  return out;
}

/** What names a table's records: the symbols applied (none: placeholders) and caller sites' frames. */
class SymbolNaming implements RecordNaming {
  constructor(
    readonly index: SymbolIndex | null,
    /** Frames by caller site (unsigned 32-bit). */
    readonly callers: ReadonlyMap<number, SourceFrame[]> | null,
    /** Where a site's frames have no location: the location it had before they were resolved. */
    readonly earlier: ReadonlyMap<number, string> | null,
  ) {}

  name(record: MetricRecord, fnAddress: number, callerSite: number): number {
    let named = 0;
    const index = this.index;
    if (index !== null) {
      const fn = resolveAddress(fnAddress, index);
      if (fn) {
        record.functionName = fn.name;
        record.sourceLocation = fn.source;
        if (fn.demangled !== undefined) record.demangledName = fn.demangled;
        named |= kNamedFunction;
      }
      if (callerSite !== 0) {
        const caller = resolveAddress(callerSite, index);
        if (caller) {
          record.callerName = caller.name;
          named |= kNamedCaller;
        }
      }
    }
    const frames = callerSite === 0 ? undefined : this.callers?.get(callerSite);
    if (frames !== undefined) {
      record.callerInlineFrames = frames;
      const location = this.locationOf(callerSite, frames);
      if (location !== undefined) record.callerSourceLocation = location;
    }
    return named;
  }

  /** The caller source location of a site with these frames: innermost, else outermost, else earlier. */
  locationOf(site: number, frames: SourceFrame[]): string | undefined {
    return (
      frameLocation(frames[0] as SourceFrame) ??
      frameLocation(frames[frames.length - 1] as SourceFrame) ??
      this.earlier?.get(site)
    );
  }

  sameAs(other: RecordNaming): boolean {
    if (other === this) return true;
    if (!(other instanceof SymbolNaming) || other.index !== this.index) return false;
    return sameEntries(this.callers, other.callers) && sameEntries(this.earlier, other.earlier);
  }
}

function sameEntries<V>(a: ReadonlyMap<number, V> | null, b: ReadonlyMap<number, V> | null): boolean {
  if (a === b) return true;
  if (a === null || b === null || a.size !== b.size) return false;
  for (const [key, value] of a) if (!b.has(key) || !sameData(value, b.get(key))) return false;
  return true;
}

/** A new dump (new records too) whose records are named from the map. */
export function applySymbols(dump: ParsedDump, symbols: SymbolMap): ParsedDump {
  const index = symbolIndexOf(symbols);
  const table = tableOf(dump);
  // Held as columns: the same columns, named anew (placeholders where the map has no name).
  if (table !== null)
    return tableDump(new RecordTable(table.columns, new SymbolNaming(index, null, null)), factsOf(dump));
  const records = dump.records.map((record) => {
    const out = placeholderRecord(record);
    const fn = resolveAddress(record.fnAddress, index);
    if (fn) {
      out.functionName = fn.name;
      out.sourceLocation = fn.source;
      if (fn.demangled !== undefined) out.demangledName = fn.demangled;
    }
    if (record.callerSite !== 0) {
      const caller = resolveAddress(record.callerSite, index);
      if (caller) out.callerName = caller.name;
    }
    return out;
  });
  return { ...dump, records };
}

/** The distinct non-zero caller sites (unsigned 32-bit), in the order of their first record. */
export function distinctCallerSites(dump: ParsedDump): number[] {
  const seen = new Set<number>();
  const table = tableOf(dump);
  if (table !== null) {
    for (const site of table.columns.callerSite) if (site !== 0) seen.add(site);
    return [...seen];
  }
  for (const record of dump.records) {
    const site = record.callerSite >>> 0;
    if (site !== 0) seen.add(site);
  }
  return [...seen];
}

/** The addresses in request-sized slices. */
export function addressBatches(addresses: readonly number[], size = kMaxAddressesPerRequest): number[][] {
  const out: number[][] = [];
  for (let i = 0; i < addresses.length; i += size) out.push(addresses.slice(i, i + size));
  return out;
}

/** "file:line", the file alone when the frame has no line, or undefined without a file. */
export function frameLocation(frame: SourceFrame): string | undefined {
  const file = typeof frame.file === "string" && frame.file !== "" ? frame.file : undefined;
  if (file === undefined) return undefined;
  return typeof frame.line === "number" && frame.line !== 0 ? `${file}:${frame.line}` : file;
}

/**
 * The dump with caller source locations and inline frames from the resolved addresses; the same
 * dump object when no address has frames.
 */
export function attachCallerFrames(dump: ParsedDump, resolved: readonly ResolvedAddress[]): ParsedDump {
  const framesBySite = new Map<number, SourceFrame[]>();
  for (const r of resolved) {
    if (Array.isArray(r.frames) && r.frames.length > 0) framesBySite.set(r.address >>> 0, r.frames);
  }
  if (framesBySite.size === 0) return dump;
  const table = tableOf(dump);
  if (table !== null) return tableDump(withCallerFrames(table, framesBySite), factsOf(dump));
  const records = dump.records.map((record) => {
    const frames = record.callerSite === 0 ? undefined : framesBySite.get(record.callerSite >>> 0);
    if (!frames) return record;
    const location =
      frameLocation(frames[0] as SourceFrame) ??
      frameLocation(frames[frames.length - 1] as SourceFrame) ??
      record.callerSourceLocation;
    const out: MetricRecord = { ...record, callerInlineFrames: frames };
    if (location !== undefined) out.callerSourceLocation = location;
    return out;
  });
  return { ...dump, records };
}

/**
 * `table`'s columns and symbols with the frames of the sites in `framesBySite`; other sites keep
 * theirs, and a site resolved again keeps its earlier location where the new frames have none, as
 * attachCallerFrames does for records.
 */
function withCallerFrames(table: RecordTable, framesBySite: Map<number, SourceFrame[]>): RecordTable {
  const naming = table.naming instanceof SymbolNaming ? table.naming : null;
  const index = naming?.index ?? null;
  if (naming?.callers == null)
    return new RecordTable(table.columns, new SymbolNaming(index, framesBySite, naming?.earlier ?? null));
  const callers = new Map(naming.callers);
  const earlier = new Map(naming.earlier ?? []);
  for (const [site, frames] of framesBySite) {
    const old = naming.callers.get(site);
    const location = old === undefined ? naming.earlier?.get(site) : naming.locationOf(site, old);
    if (location === undefined) earlier.delete(site);
    else earlier.set(site, location);
    callers.set(site, frames);
  }
  return new RecordTable(table.columns, new SymbolNaming(index, callers, earlier));
}

/**
 * The page's symbols with the back end's functions laid over them: each function with a non-zero
 * normalised address and a name replaces the entry there, keeping the page's own source and size
 * where the back end has none (never those of another back-end function at the same address; the
 * last of those wins).
 */
export function mergeElfFunctions(pageSide: SymbolMap, functions: readonly ElfFunction[]): SymbolMap {
  const out: SymbolMap = new Map(pageSide);
  for (const fn of functions) {
    const key = normalizeAddress(fn.address);
    if (key === 0 || typeof fn.name !== "string" || fn.name === "") continue;
    const pageEntry = pageSide.get(key);
    const entry: SymbolEntry = { name: fn.name };
    if (typeof fn.demangled === "string") entry.demangled = fn.demangled;
    const source = typeof fn.source === "string" ? fn.source : pageEntry?.source;
    if (source !== undefined) entry.source = source;
    const size = typeof fn.size === "number" && fn.size > 0 ? fn.size : pageEntry?.size;
    if (size !== undefined) entry.size = size;
    out.set(key, entry);
  }
  return out;
}
