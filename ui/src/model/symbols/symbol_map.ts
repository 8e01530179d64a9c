// Symbol tables keyed by normalised address, and the address lookup over a sorted index.

/** One symbol: readers fill name and, as the format allows, size or source. */
export interface SymbolEntry {
  name: string;
  demangled?: string;
  /** File, colon and line. */
  source?: string;
  /** Bytes. */
  size?: number;
}

/** Normalised address (see `normalizeAddress`) to symbol; a later symbol on a key replaces an earlier one. */
export type SymbolMap = Map<number, SymbolEntry>;

/** The address modulo 2^32 with bit 0 cleared, so a Thumb address and the even one below it are one key. */
export function normalizeAddress(address: number): number {
  if (!Number.isFinite(address)) return 0;
  return ((Math.trunc(address) >>> 0) & ~1) >>> 0;
}

export interface SymbolIndex {
  readonly map: SymbolMap;
  /** The map's keys in ascending order. */
  readonly keys: Uint32Array;
  /**
   * The symbol at `keys[i]` flattened for lookups: name at 3i, source (or "??:0") at 3i + 1,
   * demangled name (or "") at 3i + 2, side by side so one lookup touches one place.
   */
  readonly texts: readonly string[];
  /**
   * Bucket table over [keys[0], last key]: bucket b holds the keys k with (k - keys[0]) >>> shift
   * equal to b, at indices starts[b] to starts[b + 1] - 1. It narrows each search to one bucket.
   */
  readonly starts: Uint32Array;
  readonly shift: number;
}

export interface SymbolLookup {
  name: string;
  demangled?: string;
  /** The symbol's source, or "??:0" when it has none. */
  source: string;
}

/** Greatest distance from a symbol at which an address is still named after it (exclusive). */
export const kMaxSymbolOffset = 0x4000;

export function buildSymbolIndex(map: SymbolMap): SymbolIndex {
  const keys = Uint32Array.from(map.keys()).sort();
  const n = keys.length;
  const texts: string[] = new Array<string>(3 * n);
  for (let k = 0; k < n; k++) {
    const entry = map.get(keys[k] as number) as SymbolEntry;
    texts[3 * k] = entry.name;
    texts[3 * k + 1] = entry.source || "??:0";
    texts[3 * k + 2] = entry.demangled || "";
  }
  const span = n === 0 ? 0 : (keys[n - 1] as number) - (keys[0] as number);
  // About one bucket per key.
  let shift = 0;
  while (shift < 32 && Math.floor(span / 2 ** shift) + 1 > Math.max(n, 1)) shift++;
  const buckets = Math.floor(span / 2 ** shift) + 1;
  const starts = new Uint32Array(buckets + 1);
  const first = n === 0 ? 0 : (keys[0] as number);
  let i = 0;
  for (let b = 0; b <= buckets; b++) {
    while (i < n && Math.floor(((keys[i] as number) - first) / 2 ** shift) < b) i++;
    starts[b] = i;
  }
  return { map, keys, texts, starts, shift };
}

// "+0x{distance}" for every distance in reach, made on first use.
const suffixes: string[] = [];

function suffixOf(distance: number): string {
  let suffix = suffixes[distance];
  if (suffix === undefined) {
    suffix = "+0x" + distance.toString(16);
    suffixes[distance] = suffix;
  }
  return suffix;
}

/**
 * The symbol at `address` or, within 16 KiB above the nearest lower symbol, that symbol with the
 * suffix "+0x{distance}". Undefined when nothing is close enough.
 */
export function resolveAddress(address: number, index: SymbolIndex | null | undefined): SymbolLookup | undefined {
  if (!index) return undefined;
  const keys = index.keys;
  const n = keys.length;
  if (n === 0) return undefined;
  const target = normalizeAddress(address);
  const first = keys[0] as number;
  if (target < first) return undefined;
  // Greatest key <= target: search the target's bucket; when every key there is above the target
  // (or the bucket is empty) it is the last key before the bucket.
  const starts = index.starts;
  const buckets = starts.length - 1;
  const b = Math.floor((target - first) / 2 ** index.shift);
  let lo = n;
  if (b < buckets) {
    lo = starts[b] as number;
    let hi = starts[b + 1] as number;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if ((keys[mid] as number) <= target) lo = mid + 1;
      else hi = mid;
    }
  }
  const at = lo - 1;
  const distance = target - (keys[at] as number);
  if (distance >= kMaxSymbolOffset) return undefined;
  const texts = index.texts;
  const name = texts[3 * at] as string;
  const source = texts[3 * at + 1] as string;
  const demangled = texts[3 * at + 2] as string;
  if (distance === 0) return demangled === "" ? { name, source } : { name, demangled, source };
  const suffix = suffixOf(distance);
  return demangled === ""
    ? { name: name + suffix, source }
    : { name: name + suffix, demangled: demangled + suffix, source };
}
