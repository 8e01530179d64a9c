import { describe, expect, it } from "vitest";

import {
  bundleKey,
  findSymbolBundle,
  findSymbolBundleByChecksum,
  kMaxCacheChars,
  kSymbolCacheKey,
  storeSymbolBundle,
} from "./symbol_cache.ts";
import type { BundleInput, StorageLike } from "./symbol_cache.ts";
import type { SymbolMap } from "./symbol_map.ts";

class MemoryStorage implements StorageLike {
  readonly items = new Map<string, string>();
  /** setItem throws like a full storage when the text is longer than this. */
  constructor(private readonly quota = Infinity) {}
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (value.length > this.quota) throw new Error("QuotaExceededError");
    this.items.set(key, value);
  }
}

const symbols = (name = "main"): SymbolMap => new Map([[0x08000100, { name }]]);
const digest = (c: string): string => c.repeat(64);
const elf = (name: string, checksum: number, sha256: string | null = null, map = symbols(name)): BundleInput => ({
  name,
  kind: "elf",
  checksum,
  sha256,
  hasDwarf: true,
  architecture: "arm",
  symbols: map,
});
const t0 = new Date("2026-01-01T00:00:00.000Z");

function stored(storage: MemoryStorage): { bundles: { key: string; name: string; savedAt: string }[] } {
  return JSON.parse(storage.getItem(kSymbolCacheKey) ?? "null") as {
    bundles: { key: string; name: string; savedAt: string }[];
  };
}

describe("bundle keys", () => {
  it.each([
    { name: "digest wins", args: ["elf", "fw.elf", 5, digest("A")] as const, want: "sha256:" + digest("a") },
    { name: "checksum without digest", args: ["elf", "fw.elf", 0xabcd, null] as const, want: "crc32:0000abcd" },
    { name: "checksum 0 falls back to the name", args: ["elf", " FW.elf ", 0, "bad"] as const, want: "name:fw.elf" },
    {
      name: "symbol files by name",
      args: ["symbols", " Firmware.MAP ", 5, digest("b")] as const,
      want: "name:firmware.map",
    },
  ])("$name", ({ args: [kind, name, checksum, sha256], want }) => {
    expect(bundleKey(kind, name, checksum, sha256)).toBe(want);
  });
});

describe("storing and finding", () => {
  it("keeps the last four; the first is no longer found", () => {
    const storage = new MemoryStorage();
    for (let i = 1; i <= 5; i++) expect(storeSymbolBundle(elf(`fw${i}.elf`, i), t0, storage)).toBe(true);
    expect(stored(storage).bundles.map((b) => b.name)).toEqual(["fw2.elf", "fw3.elf", "fw4.elf", "fw5.elf"]);
    expect(findSymbolBundleByChecksum(1, storage)).toBeUndefined();
    expect(findSymbolBundleByChecksum(2, storage)?.symbols.get(0x08000100)?.name).toBe("fw2.elf");
  });

  it("the same ELF twice keeps one bundle with the newer time", () => {
    const storage = new MemoryStorage();
    storeSymbolBundle(elf("fw.elf", 1, digest("c")), t0, storage);
    storeSymbolBundle(elf("fw.elf", 1, digest("c")), new Date("2026-02-02T00:00:00.000Z"), storage);
    expect(stored(storage).bundles).toEqual([
      expect.objectContaining({ key: "sha256:" + digest("c"), savedAt: "2026-02-02T00:00:00.000Z" }),
    ]);
  });

  it("a hit becomes the newest and survives two more imports", () => {
    const storage = new MemoryStorage();
    for (let i = 1; i <= 4; i++) storeSymbolBundle(elf(`fw${i}.elf`, i), t0, storage);
    expect(findSymbolBundleByChecksum(2, storage)?.name).toBe("fw2.elf");
    storeSymbolBundle(elf("fw5.elf", 5), t0, storage);
    storeSymbolBundle(elf("fw6.elf", 6), t0, storage);
    expect(findSymbolBundleByChecksum(2, storage)?.name).toBe("fw2.elf");
  });

  it("symbol files are stored but never restored", () => {
    const storage = new MemoryStorage();
    expect(storeSymbolBundle({ name: " Firmware.MAP ", kind: "symbols", symbols: symbols() }, t0, storage)).toBe(true);
    expect(stored(storage).bundles[0]).toMatchObject({ key: "name:firmware.map", name: "Firmware.MAP" });
    expect(findSymbolBundle({ name: "Firmware.MAP" }, storage)).toBeUndefined();
    expect(findSymbolBundleByChecksum(0, storage)).toBeUndefined();
  });

  it.each([
    { name: "digest", query: { name: "other.elf", sha256: digest("D") }, want: "b.elf" },
    { name: "checksum without digest", query: { name: "other.elf", checksum: 7 }, want: "a.elf" },
    { name: "name ignoring case", query: { name: " A.ELF " }, want: "a.elf" },
    {
      name: "digest that matches nothing does not fall back",
      query: { name: "a.elf", sha256: digest("e") },
      want: undefined,
    },
    { name: "no name", query: { name: "", checksum: 7 }, want: undefined },
    { name: "digest under a blank name", query: { name: "   ", sha256: digest("d") }, want: "b.elf" },
    { name: "checksum under a blank name", query: { name: " ", checksum: 7 }, want: "a.elf" },
    { name: "a blank name alone", query: { name: "  " }, want: undefined },
  ])("identity lookup by $name", ({ query, want }) => {
    const storage = new MemoryStorage();
    storeSymbolBundle(elf("a.elf", 7), t0, storage);
    storeSymbolBundle(elf("b.elf", 8, digest("d")), t0, storage);
    expect(findSymbolBundle(query, storage)?.name).toBe(want);
  });

  it("refuses blank names, empty maps and missing storage", () => {
    const storage = new MemoryStorage();
    expect(storeSymbolBundle(elf("  ", 1), t0, storage)).toBe(false);
    expect(storeSymbolBundle(elf("a.elf", 1, null, new Map([[0, { name: "zero" }]])), t0, storage)).toBe(false);
    expect(storeSymbolBundle(elf("a.elf", 1), t0, null)).toBe(false);
    expect(storage.items.size).toBe(0);
  });
});

describe("limits", () => {
  it("a bundle too large alone is not stored and the previous content stays", () => {
    const storage = new MemoryStorage();
    storeSymbolBundle(elf("small.elf", 1), t0, storage);
    const before = storage.getItem(kSymbolCacheKey);
    const huge: SymbolMap = new Map([[0x100, { name: "x".repeat(kMaxCacheChars) }]]);
    expect(storeSymbolBundle(elf("huge.elf", 2, null, huge), t0, storage)).toBe(false);
    expect(storage.getItem(kSymbolCacheKey)).toBe(before);
  });

  // Many symbols whose names fit but whose demangled names or sources make the text too large.
  it.each([
    { name: "demangled names", entry: (i: number) => ({ name: `f${i}`, demangled: "d".repeat(40) }) },
    { name: "sources", entry: (i: number) => ({ name: `f${i}`, source: `${"s".repeat(36)}.c:${i}` }) },
  ])("a bundle too large by its $name is not stored and the previous content stays", ({ entry }) => {
    const storage = new MemoryStorage();
    storeSymbolBundle(elf("small.elf", 1), t0, storage);
    const before = storage.getItem(kSymbolCacheKey);
    const many: SymbolMap = new Map(Array.from({ length: 40_000 }, (_, i) => [0x1000 + 4 * i, entry(i)]));
    expect(storeSymbolBundle(elf("many.elf", 2, null, many), t0, storage)).toBe(false);
    expect(storage.getItem(kSymbolCacheKey)).toBe(before);
  });

  it("a full storage drops the oldest bundles until the text fits", () => {
    const storage = new MemoryStorage(1500);
    const big = (n: string): SymbolMap => new Map([[0x100, { name: n + "_".repeat(400) }]]);
    for (let i = 1; i <= 4; i++)
      expect(storeSymbolBundle(elf(`fw${i}.elf`, i, null, big(`f${i}`)), t0, storage)).toBe(true);
    const names = stored(storage).bundles.map((b) => b.name);
    expect(names.at(-1)).toBe("fw4.elf");
    expect(names.length).toBeLessThan(4);
  });
});

describe("loading cleans stored content", () => {
  function withText(text: string): MemoryStorage {
    const storage = new MemoryStorage();
    storage.items.set(kSymbolCacheKey, text);
    return storage;
  }
  const bundle = (symbolsJson: unknown, extra: Record<string, unknown> = {}) =>
    JSON.stringify({
      schema_version: 1,
      bundles: [{ key: "crc32:00000007", name: "a.elf", kind: "elf", checksum: 7, symbols: symbolsJson, ...extra }],
    });

  it.each([
    { name: "schema version 2", text: JSON.stringify({ schema_version: 2, bundles: [] }) },
    { name: "not JSON", text: "{{{" },
    { name: "only address 0", text: bundle({ "0": { name: "zero" } }) },
    { name: "negative address", text: bundle({ "-16": { name: "neg" } }) },
    { name: "blank names", text: bundle({ "256": { name: "  " }, "512": { name: 5 } }) },
    { name: "array value", text: bundle({ "256": ["main"] }) },
    { name: "foreign kind", text: bundle({ "256": { name: "main" } }, { kind: "dwarf" }) },
  ])("reads as empty: $name", ({ text }) => {
    expect(findSymbolBundleByChecksum(7, withText(text))).toBeUndefined();
  });

  it("keeps clean members only and normalises their fields", () => {
    const text = bundle(
      {
        "257": { name: "main", demangled: "", source: "m.c:1", size: 1.5, extra: 1 },
        "0x200": { name: "hexkey", size: 8 },
      },
      { sha256: "nothex", hasDwarf: "yes", savedAt: 5 },
    );
    const hit = findSymbolBundleByChecksum(7, withText(text));
    expect(hit).toMatchObject({ sha256: null, savedAt: "1970-01-01T00:00:00.000Z" });
    expect(hit?.hasDwarf).toBeUndefined();
    expect([...(hit?.symbols ?? [])]).toEqual([
      [256, { name: "main", source: "m.c:1" }],
      [512, { name: "hexkey", size: 8 }],
    ]);
  });

  it("a store over unreadable content replaces it", () => {
    const storage = withText(JSON.stringify({ schema_version: 2 }));
    expect(storeSymbolBundle(elf("a.elf", 1), t0, storage)).toBe(true);
    expect(stored(storage).bundles).toHaveLength(1);
  });

  it("storage that throws reads as an empty cache", () => {
    const broken: StorageLike = {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {
        throw new Error("SecurityError");
      },
    };
    expect(findSymbolBundleByChecksum(7, broken)).toBeUndefined();
    expect(storeSymbolBundle(elf("a.elf", 1), t0, broken)).toBe(false);
  });
});
