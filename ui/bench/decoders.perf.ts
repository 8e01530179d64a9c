// The page's dump reader and stream decoder beside the back end's decoders on the same bytes, and the
// symbol lookup beside Map.get. The dump and stream buffers are the ones the back end's benchmarks
// build (same generator, same seed), so the two decoders see identical input.
//
// Targets: each page decoder at no less than 1/3 of the back end's throughput; looking up 65,535
// addresses in a 100,000-symbol index at most 5x the time of Map.get of the same keys.

import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";

import { writeProfBinV5 } from "../src/model/formats/prof_bin/writer.ts";
import { parseDumpFallback } from "../src/model/formats/prof_bin/reader.ts";
import { decodeStreamFallback } from "../src/model/formats/prof_stream/decoder.ts";
import type { MetricRecord } from "../src/model/formats/records.ts";
import { buildSymbolIndex, resolveAddress } from "../src/model/symbols/symbol_map.ts";
import type { SymbolMap } from "../src/model/symbols/symbol_map.ts";
import { framedStream } from "../src/model/testing/bytes.ts";
import { record, snapshot } from "../src/model/testing/records.ts";

const repo = fileURLToPath(new URL("../../", import.meta.url));

/** std::mt19937, so the buffers match the back end's benchmarks byte for byte. */
class Mt19937 {
  private readonly mt = new Uint32Array(624);
  private index = 624;
  constructor(seed: number) {
    this.mt[0] = seed >>> 0;
    for (let i = 1; i < 624; i++) {
      const prev = this.mt[i - 1] as number;
      this.mt[i] = (Math.imul(1812433253, prev ^ (prev >>> 30)) + i) >>> 0;
    }
  }
  next(): number {
    const mt = this.mt;
    if (this.index >= 624) {
      for (let i = 0; i < 624; i++) {
        const y = ((mt[i] as number) & 0x80000000) | ((mt[(i + 1) % 624] as number) & 0x7fffffff);
        mt[i] = ((mt[(i + 397) % 624] as number) ^ (y >>> 1) ^ (y & 1 ? 0x9908b0df : 0)) >>> 0;
      }
      this.index = 0;
    }
    let y = mt[this.index++] as number;
    y ^= y >>> 11;
    y ^= (y << 7) & 0x9d2c5680;
    y ^= (y << 15) & 0xefc60000;
    y ^= y >>> 18;
    return y >>> 0;
  }
}

/** The back end's 65,535-record version 5 dump (seed 5). */
function maxDump(): Uint8Array {
  const rng = new Mt19937(5);
  const records: MetricRecord[] = [];
  for (let i = 0; i < 65535; i++) {
    const min = 10 + (rng.next() % 5000);
    const max = min + (rng.next() % 200000);
    const calls = 1 + (rng.next() % 100000);
    const callerSite = i % 7 === 0 ? 0 : 0x08000000 + (rng.next() % 0x100000);
    const totalCycles = calls * (min + Math.floor((max - min) / 3));
    const buckets = Array.from({ length: 8 }, () => (rng.next() % 4 === 0 ? 0 : rng.next() % 3000));
    records.push(
      record({
        fnAddress: 0x08000000 + 4 * i,
        callerSite,
        callCount: calls,
        totalCycles,
        minCycles: min,
        maxCycles: max,
        buckets,
      }),
    );
  }
  return writeProfBinV5(snapshot(records));
}

/** The first `size` bytes of the back end's framed-event buffer (seed 11, 64 events per frame). */
function framedEvents(size: number): Uint8Array {
  const perFrame = 64;
  const rng = new Mt19937(11);
  const events = new Uint8Array(Math.floor(size / (12 + perFrame * 8)) * perFrame * 8);
  for (let at = 0; at < events.length; at += 8) {
    const r = rng.next();
    events.set([1 + (r % 14), r >>> 8, r >>> 16, 0, r >>> 24], at);
  }
  const out = new Uint8Array(size);
  out.set(framedStream(events, perFrame));
  return out; // the rest stays zero: padding units, as in the back end's buffer
}

/** Median seconds of `runs` calls after `warmup` calls. */
function time(fn: () => unknown, runs: number, warmup = 2): number {
  for (let i = 0; i < warmup; i++) fn();
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    fn();
    samples.push((performance.now() - start) / 1000);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)] as number;
}

/** The newest build of a back-end benchmark under build/, or the path in the environment. */
function findBinary(envName: string, relative: string): string | null {
  const fromEnv = process.env[envName];
  if (fromEnv && existsSync(fromEnv)) return fromEnv;
  const buildRoot = join(repo, "build");
  if (!existsSync(buildRoot)) return null;
  const found = readdirSync(buildRoot)
    .map((dir) => join(buildRoot, dir, relative))
    .filter((path) => existsSync(path))
    .sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs);
  return found[0] ?? null;
}

/** Bytes per second of one back-end benchmark, or null when it cannot be run. */
function backEndThroughput(binary: string | null, filter: string): number | null {
  if (!binary) return null;
  try {
    const text = execFileSync(
      binary,
      [
        `--benchmark_filter=${filter}`,
        "--benchmark_format=json",
        "--benchmark_repetitions=3",
        "--benchmark_report_aggregates_only=true",
      ],
      {
        encoding: "utf8",
        maxBuffer: 16 * 1024 * 1024,
        stdio: ["ignore", "pipe", "ignore"],
      },
    );
    const report = JSON.parse(text) as { benchmarks: { aggregate_name?: string; bytes_per_second?: number }[] };
    const median = report.benchmarks.find((b) => b.aggregate_name === "median") ?? report.benchmarks[0];
    return median?.bytes_per_second ?? null;
  } catch {
    return null;
  }
}

const mib = (bytesPerSecond: number): string => `${(bytesPerSecond / 1048576).toFixed(1)} MiB/s`;

it("decoders and lookup", () => {
  const rows: string[][] = [["measure", "page", "back end / reference", "ratio", "target"]];
  const misses: string[] = [];

  // Dump reader.
  const dump = maxDump();
  const parsed = parseDumpFallback(dump);
  expect(parsed.ok).toBe(true);
  const dumpRate = dump.length / time(() => parseDumpFallback(dump), 15);
  const dumpBack = backEndThroughput(
    findBinary("CELQOR_DUMP_BENCHMARK", "src/protocol/dump_decoder_benchmark"),
    "^BM_ParseBinaryDump$",
  );
  const dumpRatio = dumpBack ? dumpRate / dumpBack : NaN;
  rows.push([
    "dump, 65,535 v5 records",
    mib(dumpRate),
    dumpBack ? mib(dumpBack) : "not built",
    dumpRatio.toFixed(2),
    ">= 0.33",
  ]);
  if (dumpRatio < 1 / 3) misses.push("dump reader");
  // For reference: what the page waits for when the back end decodes (request in, JSON answer out).
  const dumpDispatch = backEndThroughput(
    findBinary("CELQOR_DUMP_BENCHMARK", "src/protocol/dump_decoder_benchmark"),
    "^BM_DispatchParseDumpBytes$",
  );
  if (dumpDispatch)
    rows.push([
      "  (back end incl. JSON in/out)",
      mib(dumpRate),
      mib(dumpDispatch),
      (dumpRate / dumpDispatch).toFixed(2),
      "info",
    ]);

  // Stream decoder, CRC checked.
  const stream = framedEvents(16 * 1048576);
  const decoded = decodeStreamFallback(stream, true);
  expect(decoded.stats.framesCrcError).toBe(0);
  const streamRate = stream.length / time(() => decodeStreamFallback(stream, true), 7);
  const streamBack = backEndThroughput(
    findBinary("CELQOR_STREAM_BENCHMARK", "src/stream_decoder/stream_decoder_benchmark"),
    "^BM_DecodeStream/1$",
  );
  const streamRatio = streamBack ? streamRate / streamBack : NaN;
  rows.push([
    "stream, 16 MiB framed",
    mib(streamRate),
    streamBack ? mib(streamBack) : "not built",
    streamRatio.toFixed(2),
    ">= 0.33",
  ]);
  if (streamRatio < 1 / 3) misses.push("stream decoder");
  const streamWrite = backEndThroughput(
    findBinary("CELQOR_STREAM_BENCHMARK", "src/stream_decoder/stream_decoder_benchmark"),
    "^BM_WriteDecodedStream$",
  );
  if (streamBack && streamWrite) {
    const combined = 1 / (1 / streamBack + 1 / streamWrite);
    rows.push([
      "  (back end incl. JSON answer)",
      mib(streamRate),
      mib(combined),
      (streamRate / combined).toFixed(2),
      "info",
    ]);
  }

  // Lookup: 100,000 symbols 64 bytes apart; 65,535 addresses inside them (most not exact).
  const rng = new Mt19937(7);
  const map: SymbolMap = new Map();
  for (let i = 0; i < 100_000; i++) map.set(0x08000000 + 64 * i, { name: `fn_${i}`, size: 64 });
  const index = buildSymbolIndex(map);
  for (const [label, exact] of [
    ["lookup, offsets inside symbols", false],
    ["lookup, exact symbol addresses", true],
  ] as const) {
    const addresses = new Float64Array(65535);
    for (let i = 0; i < addresses.length; i++) {
      const symbol = 0x08000000 + 64 * (rng.next() % 100_000);
      addresses[i] = exact ? symbol : symbol + (rng.next() % 64);
    }
    let sink = 0;
    const lookups = time(
      () => {
        for (let i = 0; i < addresses.length; i++) sink += resolveAddress(addresses[i] as number, index) ? 1 : 0;
      },
      25,
      5,
    );
    const gets = time(
      () => {
        for (let i = 0; i < addresses.length; i++) sink += map.get(addresses[i] as number) ? 1 : 0;
      },
      25,
      5,
    );
    expect(sink).toBeGreaterThan(0);
    const ratio = lookups / gets;
    rows.push([
      label,
      `${(lookups * 1000).toFixed(2)} ms`,
      `Map.get ${(gets * 1000).toFixed(2)} ms`,
      ratio.toFixed(2),
      "<= 5",
    ]);
    if (ratio > 5) misses.push(label);
  }

  const widths = rows[0]?.map((_, c) => Math.max(...rows.map((r) => (r[c] as string).length))) ?? [];
  console.log(
    "\n" + rows.map((r) => r.map((cell, c) => cell.padEnd(widths[c] as number)).join("  ")).join("\n") + "\n",
  );
  // Figures on a shared machine vary with its load; set CELQOR_BENCH_STRICT=1 to fail on a miss.
  if (misses.length > 0) console.log(`targets missed: ${misses.join(", ")}`);
  if (process.env.CELQOR_BENCH_STRICT === "1") expect(misses).toEqual([]);
});
