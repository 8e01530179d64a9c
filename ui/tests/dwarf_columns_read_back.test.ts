// The back end's ELF answers in columns read by the page, on the DWARF fixtures the back end's tests
// compile (under the harness's build directory, when they are there): every image's function list
// and its caller sites' frames, through dwarf_load_elf_columns and
// dwarf_resolve_return_addresses_columns in celqor-ipc, must read as the JSON answers of the same
// requests, value for value.
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";

import { describe, expect, it } from "vitest";

import type { ElfDebugInfo, ResolvedAddress } from "../src/model/symbols/apply_symbols.ts";
import { readElfColumns, readResolvedColumns } from "../src/model/symbols/elf_columns.ts";
import { harness } from "./harness.ts";

const ipc = harness();
const fixtures = ipc === null ? "" : path.resolve(path.dirname(ipc), "../dwarf/elf_fixtures");
const images = existsSync(fixtures)
  ? readdirSync(fixtures)
      .filter((f) => !f.startsWith("."))
      .sort()
  : [];

/** The answers of `lines`, one request after the other. */
function run(lines: unknown[]): { ok?: unknown; error?: string }[] {
  const out = spawnSync(ipc as string, {
    input: lines.map((l) => JSON.stringify(l)).join("\n") + "\n",
    encoding: "utf8",
    timeout: 60_000,
    maxBuffer: 256 << 20,
  });
  expect(out.error).toBeUndefined();
  return out.stdout
    .trim()
    .split("\n")
    .map((line) => JSON.parse(line) as { ok?: unknown; error?: string });
}

describe.skipIf(images.length === 0)("the ELF answers in columns read by the page", () => {
  it.each(images)("%s", (name) => {
    const bodyFile = path.join(fixtures, name);
    const [json, columns] = run([
      { cmd: "dwarf_load_elf", bodyFile },
      { cmd: "dwarf_load_elf_columns", bodyFile },
    ]);
    const loaded = json?.ok as ElfDebugInfo;
    const read = readElfColumns(Uint8Array.from(columns?.ok as number[]));
    expect(read).toEqual({ ok: true, value: { ...loaded, handle: 2 } });
    // Return addresses a few bytes into every function, and one that names nothing.
    const addresses = [...loaded.functions.map((f) => f.address + 4), 0];
    const [frames, frameColumns] = run([
      { cmd: "dwarf_load_elf", bodyFile },
      { cmd: "dwarf_resolve_return_addresses", args: { handle: 1, addresses } },
      { cmd: "dwarf_resolve_return_addresses_columns", args: { handle: 1, addresses } },
    ]).slice(1);
    const expected = frames?.ok as ResolvedAddress[];
    // Where the image has functions and DWARF, some address resolves.
    const resolves = loaded.functions.length === 0 || !loaded.hasDwarf || expected.some((r) => r.frames.length > 0);
    expect(resolves).toBe(true);
    expect(readResolvedColumns(Uint8Array.from(frameColumns?.ok as number[]))).toEqual({ ok: true, value: expected });
  });
});
