// The page decoders against the back end's golden fixtures in testdata/: every fixture's bytes go
// through the page's reader and stream decoder and must give the back end's JSON, field by field.
// Stream fixtures too large to store are described as runs of bytes (NAME.runs.json) and expanded
// here as the back end's golden test expands them; their expectation holds the event count, the last
// events and the counters.
// The only intended differences: the page's wording of some error texts, hex without leading zeros
// in CRC mismatch texts, and windows-1252 (not UTF-8) decoding of the dump's text fields.

import { existsSync, readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { parseDumpFallback } from "./prof_bin/reader.ts";
import { streamEventAt, streamEventList } from "./prof_stream/columns.ts";
import { decodeStreamFallback } from "./prof_stream/decoder.ts";
import { decodeWindows1252 } from "./text_decode.ts";

const testdata = fileURLToPath(new URL("../../../../testdata/", import.meta.url));

/** Each fixture of `dir` whose input file ends in `suffix`, once per mode with an expectation. */
function fixtures(
  dir: string,
  modes: string[],
  suffix = ".bin",
): { name: string; mode: string; input: string; json: string }[] {
  const path = testdata + dir;
  if (!existsSync(path)) return [];
  const out = [];
  for (const file of readdirSync(path).sort()) {
    if (!file.endsWith(suffix)) continue;
    const stem = file.slice(0, -suffix.length);
    for (const mode of modes) {
      const json = `${path}/${stem}.${mode}.json`;
      if (existsSync(json)) out.push({ name: stem, mode, input: `${path}/${file}`, json });
    }
  }
  return out;
}

/** The page's wording of a back-end error text. */
function pageErrorText(backEnd: string): string {
  const crc =
    /^(CRSH header CRC-32|CRC-32 checksum) mismatch: calculated 0x([0-9A-F]{8}), expected 0x([0-9A-F]{8})$/.exec(
      backEnd,
    );
  if (crc) {
    const trim = (hex: string): string => hex.replace(/^0+(?=.)/, "");
    return `${crc[1]} mismatch: calculated 0x${trim(crc[2] as string)}, expected 0x${trim(crc[3] as string)}`;
  }
  const version = /^Unsupported PROF-BIN version: (\d+)$/.exec(backEnd);
  if (version) return `Unsupported PROF-BIN protocol version: ${version[1]}`;
  switch (backEnd) {
    case "Dump buffer is smaller than minimum binary header prefix":
    case "Dump buffer truncated inside header":
      return "Dump file is smaller than minimum binary packet size";
    case "Dump buffer truncated inside extended metadata block":
      return "Dump file is truncated inside extended metadata block";
    default:
      return backEnd;
  }
}

// windows-1252 text back to its bytes, then read as UTF-8 the way the back end reads them.
const encode1252 = new Map<string, number>();
for (let b = 0; b < 256; b++) encode1252.set(decodeWindows1252(Uint8Array.of(b)), b);
function asUtf8(text1252: string): string {
  const bytes = Uint8Array.from(Array.from(text1252, (c) => encode1252.get(c) ?? 0x3f));
  return new TextDecoder("utf-8").decode(bytes);
}

const dumpCases = fixtures("dump", ["strict", "salvage"]);
const streamCases = fixtures("stream", ["verify", "noverify"]);

interface Run {
  hex: string;
  repeat: number;
  /** The little-endian u16 at `offset` of the unit goes up by `step`, modulo 65,536, per copy. */
  counter?: { offset: number; step: number };
}

/** The bytes a runs description stands for: each run's unit `repeat` times. */
function expandRuns(runs: Run[]): Uint8Array {
  const out = new Uint8Array(runs.reduce((n, r) => n + (r.hex.length / 2) * r.repeat, 0));
  let at = 0;
  for (const { hex, repeat, counter } of runs) {
    const unit = Uint8Array.from(hex.match(/../g) ?? [], (b) => parseInt(b, 16));
    const first = counter ? (unit[counter.offset] as number) | ((unit[counter.offset + 1] as number) << 8) : 0;
    for (let i = 0; i < repeat; i++, at += unit.length) {
      if (counter) {
        const value = (first + i * counter.step) & 0xffff;
        unit[counter.offset] = value & 0xff;
        unit[counter.offset + 1] = value >>> 8;
      }
      for (let k = 0; k < unit.length; k++) out[at + k] = unit[k] as number;
    }
  }
  return out;
}

const streamRunCases = fixtures("stream", ["verify", "noverify"], ".runs.json");

describe("page dump reader on the back end's fixtures", () => {
  it("finds fixtures", () => {
    expect(dumpCases.length).toBeGreaterThan(0);
  });

  it.each(dumpCases)("$name ($mode)", ({ mode, input, json }) => {
    const expected = JSON.parse(readFileSync(json, "utf8")) as Record<string, unknown>;
    const result = parseDumpFallback(new Uint8Array(readFileSync(input)), mode === "salvage");
    if (typeof expected.error === "string") {
      expect(result).toEqual({ ok: false, error: pageErrorText(expected.error) });
      return;
    }
    if (!result.ok) throw new Error(`page reader failed: ${result.error}`);
    const got = JSON.parse(JSON.stringify(result.value)) as Record<string, Record<string, unknown>>;
    const header = got.header as Record<string, unknown>;
    header.extMetadata ??= null;
    header.crashInfo ??= null;
    const ext = header.extMetadata as Record<string, string> | null;
    if (ext) {
      ext.gitCommit = asUtf8(ext.gitCommit as string);
      ext.compilerFlags = asUtf8(ext.compilerFlags as string);
    }
    expect(got).toEqual(expected);
  });
});

describe("page stream decoder on the back end's fixtures", () => {
  it("finds fixtures", () => {
    expect(streamCases.length).toBeGreaterThan(0);
  });

  it.each(streamCases)("$name ($mode)", ({ mode, input, json }) => {
    const expected: unknown = JSON.parse(readFileSync(json, "utf8"));
    const got = decodeStreamFallback(new Uint8Array(readFileSync(input)), mode === "verify");
    expect({ events: streamEventList(got.events), stats: got.stats }).toEqual(expected);
  });
});

describe("page stream decoder on the back end's described fixtures", () => {
  it("finds fixtures", () => {
    expect(streamRunCases.length).toBeGreaterThan(0);
  });

  it.each(streamRunCases)("$name ($mode)", ({ mode, input, json }) => {
    const expected = JSON.parse(readFileSync(json, "utf8")) as { lastEvents: unknown[] };
    const description = JSON.parse(readFileSync(input, "utf8")) as { runs: Run[] };
    const got = decodeStreamFallback(expandRuns(description.runs), mode === "verify");
    const n = got.events.length;
    const from = Math.max(n - expected.lastEvents.length, 0);
    const lastEvents = Array.from({ length: n - from }, (_, i) => streamEventAt(got.events, from + i));
    expect({ eventCount: n, lastEvents, stats: got.stats }).toEqual(expected);
  });
});
