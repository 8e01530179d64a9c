// The symbol cache: the symbol maps of the last few imported symbol files, kept as one JSON text in
// local storage under "celqor_symbol_cache_v1", so a later capture or workspace of the same build
// gets its names back without the ELF file. Stored text:
//   {"schema_version": 1, "bundles": [bundle, ...]}   oldest first, most recently stored/used last
// Everything read back is cleaned, since the text may have been written by anything. Every failure
// is silent: unreadable content reads as an empty cache.

import { normalizeAddress } from "./symbol_map.ts";
import type { SymbolEntry, SymbolMap } from "./symbol_map.ts";

export const kSymbolCacheKey = "celqor_symbol_cache_v1";
export const kMaxBundles = 4;
/** Limit of the stored text, in text characters (UTF-16 code units), not bytes. */
export const kMaxCacheChars = 2_097_152;
const kEpoch = "1970-01-01T00:00:00.000Z";

/** The part of the web view's local storage the cache uses. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export type BundleKind = "elf" | "symbols";

export interface SymbolBundle {
  key: string;
  name: string;
  kind: BundleKind;
  checksum?: number;
  sha256: string | null;
  hasDwarf?: boolean;
  architecture?: string;
  savedAt: string;
  symbols: SymbolMap;
}

export interface BundleInput {
  name: string;
  kind: BundleKind;
  checksum?: number | null;
  sha256?: string | null;
  hasDwarf?: boolean | null;
  architecture?: string | null;
  symbols: SymbolMap;
}

export interface BundleIdentity {
  name?: string | null;
  checksum?: number | null;
  sha256?: string | null;
}

/** The window's local storage, or null when there is none or it cannot be reached. */
export function defaultStorage(): StorageLike | null {
  try {
    const storage = (globalThis as { localStorage?: StorageLike }).localStorage;
    return storage ?? null;
  } catch {
    return null;
  }
}

function validDigest(value: unknown): string | null {
  return typeof value === "string" && /^[0-9a-fA-F]{64}$/.test(value) ? value.toLowerCase() : null;
}

function nonZeroChecksum(value: unknown): number | null {
  if (typeof value !== "number" || !Number.isInteger(value)) return null;
  const c = value >>> 0;
  return c === 0 ? null : c;
}

/** The key under which a bundle replaces an older one of the same file or build. */
export function bundleKey(kind: BundleKind, name: string, checksum?: number | null, sha256?: string | null): string {
  if (kind === "elf") {
    const digest = validDigest(sha256);
    if (digest) return "sha256:" + digest;
    const crc = nonZeroChecksum(checksum);
    if (crc !== null) return "crc32:" + crc.toString(16).padStart(8, "0");
  }
  return "name:" + name.trim().toLowerCase();
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value !== "";
}

/** Keeps the members of a stored symbol object that name a real address and a non-blank name. */
export function cleanSymbolEntries(entries: Iterable<[string | number, unknown]>): SymbolMap {
  const out: SymbolMap = new Map();
  for (const [rawKey, value] of entries) {
    const address = typeof rawKey === "number" ? rawKey : Number(rawKey);
    if (!Number.isFinite(address) || address <= 0) continue;
    const key = normalizeAddress(address);
    if (key === 0) continue;
    if (typeof value !== "object" || value === null || Array.isArray(value)) continue;
    const v = value as Record<string, unknown>;
    const name = Object.hasOwn(v, "name") ? v.name : undefined;
    if (typeof name !== "string" || name.trim() === "") continue;
    const entry: SymbolEntry = { name };
    if (Object.hasOwn(v, "demangled") && nonEmptyText(v.demangled)) entry.demangled = v.demangled;
    if (Object.hasOwn(v, "source") && nonEmptyText(v.source)) entry.source = v.source;
    const size = Object.hasOwn(v, "size") ? v.size : undefined;
    if (typeof size === "number" && Number.isSafeInteger(size) && size > 0) entry.size = size;
    out.set(key, entry);
  }
  return out;
}

function cleanBundle(raw: unknown): SymbolBundle | null {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return null;
  const b = raw as Record<string, unknown>;
  const get = (k: string): unknown => (Object.hasOwn(b, k) ? b[k] : undefined);
  const key = get("key");
  const name = get("name");
  const kind = get("kind");
  const symbols = get("symbols");
  if (typeof key !== "string" || typeof name !== "string" || name === "") return null;
  if (kind !== "elf" && kind !== "symbols") return null;
  if (typeof symbols !== "object" || symbols === null || Array.isArray(symbols)) return null;
  const map = cleanSymbolEntries(Object.entries(symbols));
  if (map.size === 0) return null;
  const bundle: SymbolBundle = { key, name, kind, sha256: validDigest(get("sha256")), savedAt: kEpoch, symbols: map };
  const checksum = get("checksum");
  if (typeof checksum === "number" && Number.isInteger(checksum)) bundle.checksum = checksum >>> 0;
  const hasDwarf = get("hasDwarf");
  if (typeof hasDwarf === "boolean") bundle.hasDwarf = hasDwarf;
  const architecture = get("architecture");
  if (typeof architecture === "string") bundle.architecture = architecture;
  const savedAt = get("savedAt");
  if (typeof savedAt === "string") bundle.savedAt = savedAt;
  return bundle;
}

function load(storage: StorageLike): SymbolBundle[] {
  let text: string | null;
  try {
    text = storage.getItem(kSymbolCacheKey);
  } catch {
    return [];
  }
  if (text === null || text.length > kMaxCacheChars) return [];
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch {
    return [];
  }
  if (typeof root !== "object" || root === null || Array.isArray(root)) return [];
  const r = root as Record<string, unknown>;
  if (r.schema_version !== 1 || !Array.isArray(r.bundles)) return [];
  const kept: SymbolBundle[] = [];
  for (const raw of r.bundles) {
    const bundle = cleanBundle(raw);
    if (bundle) kept.push(bundle);
  }
  return kept.slice(-kMaxBundles);
}

function bundleJson(bundle: SymbolBundle): Record<string, unknown> {
  // Keys are decimal addresses; a prototype-free object keeps them plain data.
  const symbols = Object.create(null) as Record<string, SymbolEntry>;
  for (const [address, entry] of bundle.symbols) {
    const out: SymbolEntry = { name: entry.name };
    if (entry.demangled) out.demangled = entry.demangled;
    if (entry.source) out.source = entry.source;
    if (entry.size !== undefined) out.size = entry.size;
    symbols[String(address)] = out;
  }
  const json: Record<string, unknown> = { key: bundle.key, name: bundle.name, kind: bundle.kind };
  if (bundle.checksum !== undefined) json.checksum = bundle.checksum;
  json.sha256 = bundle.sha256;
  if (bundle.hasDwarf !== undefined) json.hasDwarf = bundle.hasDwarf;
  if (bundle.architecture !== undefined) json.architecture = bundle.architecture;
  json.savedAt = bundle.savedAt;
  json.symbols = symbols;
  return json;
}

/**
 * No more than the characters of `symbols` in a bundle's text: each entry as bundleJson writes it,
 * `"{address}":{"name":"{name}","demangled":"{demangled}","source":"{source}","size":{size}}` with
 * the members it has, as if no text needed escaping.
 */
function leastSymbolsChars(symbols: SymbolMap): number {
  let chars = 0;
  for (const [address, entry] of symbols) {
    chars += String(address).length + entry.name.length + 14;
    if (entry.demangled) chars += entry.demangled.length + 15;
    if (entry.source) chars += entry.source.length + 12;
    if (entry.size !== undefined) chars += String(entry.size).length + 8;
  }
  return chars;
}

/** Writes the last four bundles, dropping the oldest until the text fits and storage accepts it. */
function save(storage: StorageLike, bundles: SymbolBundle[]): boolean {
  const parts = bundles.slice(-kMaxBundles).map((b) => JSON.stringify(bundleJson(b)));
  while (parts.length > 0) {
    const text = `{"schema_version":1,"bundles":[${parts.join(",")}]}`;
    if (text.length <= kMaxCacheChars) {
      try {
        storage.setItem(kSymbolCacheKey, text);
        return true;
      } catch {
        // Quota: fall through and drop the oldest bundle.
      }
    }
    parts.shift();
  }
  return false;
}

/** Stores the symbols of one imported file; true when the bundle was written. */
export function storeSymbolBundle(
  input: BundleInput,
  now: Date = new Date(),
  storage: StorageLike | null = defaultStorage(),
): boolean {
  if (!storage) return false;
  const name = input.name.trim();
  if (name === "") return false;
  const symbols = cleanSymbolEntries(input.symbols);
  if (symbols.size === 0) return false;
  // A bundle whose text alone exceeds the limit is never written (saving drops the older bundles
  // first, then it): told without writing that text, which takes WebKit over 100 ms for an image of
  // 24,000 functions.
  if (leastSymbolsChars(symbols) > kMaxCacheChars) return false;
  const bundle: SymbolBundle = {
    key: bundleKey(input.kind, name, input.checksum, input.sha256),
    name,
    kind: input.kind,
    sha256: validDigest(input.sha256),
    savedAt: now.toISOString(),
    symbols,
  };
  if (input.kind === "elf") {
    if (typeof input.checksum === "number" && Number.isInteger(input.checksum)) bundle.checksum = input.checksum >>> 0;
    if (typeof input.hasDwarf === "boolean") bundle.hasDwarf = input.hasDwarf;
    if (typeof input.architecture === "string") bundle.architecture = input.architecture;
  }
  const bundles = load(storage).filter((b) => b.key !== bundle.key);
  bundles.push(bundle);
  return save(storage, bundles);
}

/** Moves the hit to the most recent place and saves; answers it. */
function touch(storage: StorageLike, bundles: SymbolBundle[], index: number): SymbolBundle {
  const [hit] = bundles.splice(index, 1) as [SymbolBundle];
  bundles.push(hit);
  save(storage, bundles);
  return hit;
}

/**
 * The ELF bundle of a build named by digest, else checksum, else file name. The name is needed, but
 * only the last of the three compares it: a blank name still finds its build by digest or checksum,
 * and by name matches no bundle.
 */
export function findSymbolBundle(
  identity: BundleIdentity | null | undefined,
  storage: StorageLike | null = defaultStorage(),
): SymbolBundle | undefined {
  if (!storage || !identity || typeof identity.name !== "string" || identity.name === "") return undefined;
  const bundles = load(storage);
  if (bundles.length === 0) return undefined;
  const digest = validDigest(identity.sha256);
  const checksum = nonZeroChecksum(identity.checksum);
  const name = identity.name.trim().toLowerCase();
  for (let i = bundles.length - 1; i >= 0; i--) {
    const b = bundles[i] as SymbolBundle;
    if (b.kind !== "elf") continue;
    const match =
      digest !== null
        ? b.sha256 === digest
        : checksum !== null
          ? b.checksum === checksum
          : name !== "" && b.name.trim().toLowerCase() === name;
    if (match) return touch(storage, bundles, i);
  }
  return undefined;
}

/** The most recent ELF bundle with this CRC-32; none for checksum 0. */
export function findSymbolBundleByChecksum(
  checksum: number,
  storage: StorageLike | null = defaultStorage(),
): SymbolBundle | undefined {
  const crc = nonZeroChecksum(checksum);
  if (!storage || crc === null) return undefined;
  const bundles = load(storage);
  for (let i = bundles.length - 1; i >= 0; i--) {
    const b = bundles[i] as SymbolBundle;
    if (b.kind === "elf" && b.checksum === crc) return touch(storage, bundles, i);
  }
  return undefined;
}
