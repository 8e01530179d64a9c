import { describe, expect, it } from "vitest";

import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { elf32 } from "../model/symbols/elf32_test_builder.ts";
import { kSymbolCacheKey } from "../model/symbols/symbol_cache.ts";
import { buildDump, concat, event, frame } from "../model/testing/bytes.ts";
import { dumpColumnsAnswer, elfColumnsAnswer, streamPieceAnswer } from "../model/testing/columns.ts";
import { decodeStreamFallback } from "../model/formats/prof_stream/decoder.ts";
import {
  IMPORT_LABELS,
  importSnapshot,
  importSymbols,
  importTimeline,
  routeDroppedFiles,
  runImport,
} from "./imports.ts";
import { fileOf, testContext } from "./test_support.ts";

const dump = buildDump({
  version: 5,
  frequency: 1000,
  records: [{ fn: 0x08000100, caller: 0x08000200, calls: 3, total: 30, min: 5, max: 15 }],
});
const parsedDump = (() => {
  const parsed = parseDumpFallback(dump);
  if (!parsed.ok) throw new Error(parsed.error);
  return parsed.value;
})();
const stream = concat(frame(1, [event(1, 5, 0x08000100), event(2, 7, 0x08000100)]));

describe("runImport", () => {
  it("refuses a second import while one runs, and clears its mark afterwards", async () => {
    const ctx = testContext();
    let release!: () => void;
    const first = runImport(
      ctx,
      IMPORT_LABELS.snapshot,
      () => new Promise<boolean>((resolve) => (release = () => resolve(true))),
    );
    expect(ctx.state().imports.pending).toBe("Importing snapshot.");
    expect(await runImport(ctx, IMPORT_LABELS.timeline, () => Promise.resolve(true))).toBe(false);
    expect(ctx.state().feedback.error?.title).toBe("Import not started");
    release();
    expect(await first).toBe(true);
    expect(ctx.state().imports.pending).toBeNull();
  });

  it("refuses while a target operation runs", async () => {
    const ctx = testContext();
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, operation: "Capturing target snapshot." } }));
    expect(await runImport(ctx, IMPORT_LABELS.snapshot, () => Promise.resolve(true))).toBe(false);
  });

  it("reports a failure that escapes the task", async () => {
    const ctx = testContext();
    expect(await runImport(ctx, IMPORT_LABELS.snapshot, () => Promise.reject("disk gone"))).toBe(false);
    expect(ctx.state().feedback).toMatchObject({
      status: "Import failed: disk gone",
      error: { title: "Import failed" },
    });
  });
});

describe("importSnapshot", () => {
  it("sets the current snapshot, selects its first record and says what was loaded", async () => {
    const ctx = testContext();
    expect(await importSnapshot(ctx, fileOf("a.bin", dump))).toBe(true);
    const s = ctx.state();
    expect(s.session.currentLabel).toBe("a.bin");
    expect(s.view.selected?.fnAddress).toBe(0x08000100);
    expect(s.feedback.status).toBe(`Loaded a.bin (${dump.length} bytes, PROF-BIN v5, 1 records)`);
  });

  it("drops its result silently when a newer source took over during the parse", async () => {
    const ctx = testContext(
      {
        parse_dump_columns: () => new Promise((resolve) => setTimeout(() => resolve(dumpColumnsAnswer(parsedDump)), 5)),
      },
      { desktop: true },
    );
    const pending = importSnapshot(ctx, fileOf("a.bin", dump));
    await Promise.resolve();
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, captureGeneration: s.target.captureGeneration + 1 } }));
    expect(await pending).toBe(false);
    expect(ctx.state().session.currentDump).toBeNull();
    expect(ctx.state().feedback.error).toBeNull();
  });

  it("a reload refuses a snapshot whose CRC fails and passes the error on", async () => {
    const ctx = testContext();
    const broken = dump.slice();
    broken[broken.length - 1] = (broken[broken.length - 1] ?? 0) ^ 0xff;
    // A reload parses strictly, so the decoder's own mismatch text is what the poller reports.
    await expect(importSnapshot(ctx, fileOf("w.bin", broken), () => true)).rejects.toMatch(/^CRC-32 checksum mismatch/);
    expect(ctx.state().feedback.error).toBeNull();
  });

  it.each([
    ["a snapshot above 256 MiB", "huge.bin", 256 * 1024 * 1024 + 1, /too large to import/],
    ["an ELF above 64 MiB", "big.elf", 64 * 1024 * 1024 + 1, /ELF files must not exceed 64 MiB\./],
  ])("refuses %s before reading it", async (_name, fileName, size, text) => {
    const ctx = testContext();
    let read = false;
    const file = { name: fileName, size, arrayBuffer: () => ((read = true), Promise.resolve(new ArrayBuffer(0))) };
    const ok = fileName.endsWith(".elf") ? await importSymbols(ctx, file) : await importSnapshot(ctx, file);
    expect(ok).toBe(false);
    expect(read).toBe(false);
    expect(ctx.state().feedback.error?.detail).toMatch(text);
  });
});

describe("importTimeline", () => {
  it("loads the stream, switches to the timeline and reports its counts", async () => {
    const ctx = testContext();
    expect(await importTimeline(ctx, fileOf("t.stream", stream))).toBe(true);
    expect(ctx.state().view.active).toBe("timeline");
    expect(ctx.state().feedback.status).toBe("Loaded stream t.stream: 2 events (1 valid frames)");
  });

  it.each([
    ["a browser File", () => new File([stream.slice()], "t.stfr")],
    ["a file known by its bytes", () => fileOf("t.stfr", stream)],
  ])("in the desktop shell has the back end decode %s", async (_name, file) => {
    // One piece: the frame's two events after its 12-byte header.
    const answer = streamPieceAnswer({
      runs: [[12, 2]],
      consumed: stream.length,
      sequence: 1,
      counts: { framesReceived: 1, framesValid: 1 },
    });
    const sent: unknown[] = [];
    const ctx = testContext(
      {
        parse_stream_piece: (args) => {
          const { bytes, ...rest } = args as { bytes: Uint8Array };
          sent.push({ bytes: [...bytes], ...rest });
          return answer.slice();
        },
      },
      { desktop: true },
    );
    expect(await importTimeline(ctx, file())).toBe(true);
    expect(ctx.state().feedback.status).toBe("Loaded stream t.stfr: 2 events (1 valid frames)");
    expect(sent).toEqual([{ bytes: [...stream], verifyCrc: true, sequenceSeen: false, sequence: 0, last: true }]);
    expect(ctx.state().session.streamData).toEqual(decodeStreamFallback(stream, true));
  });

  it("refuses a stream above 256 MiB before reading it", async () => {
    const ctx = testContext({}, { desktop: true });
    let read = false;
    const file = {
      name: "huge.stfr",
      size: 256 * 1024 * 1024 + 1,
      arrayBuffer: () => ((read = true), Promise.resolve(new ArrayBuffer(0))),
    };
    expect(await importTimeline(ctx, file)).toBe(false);
    expect(read).toBe(false);
    expect(ctx.bridge.calls).toEqual([]);
    expect(ctx.state().feedback.error?.detail).toMatch(/too large to import/);
  });

  it("with salvage on decodes without CRC check and marks the stream", async () => {
    const ctx = testContext();
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, salvage: true } }));
    await importTimeline(ctx, fileOf("t.stfr", stream));
    const loaded = ctx.state().session.streamData;
    expect(loaded?.crcUnchecked).toBe(true);
  });
});

describe("importSymbols", () => {
  it("names the current snapshot from a map file and keeps the symbols for later", async () => {
    const ctx = testContext();
    await importSnapshot(ctx, fileOf("a.bin", dump));
    const nm = "08000100 T motor_step\n08000200 T control_loop\n";
    expect(await importSymbols(ctx, fileOf("fw.sym", nm))).toBe(true);
    const record = ctx.state().session.currentDump?.records[0];
    expect(record?.functionName).toBe("motor_step");
    expect(ctx.state().symbols.loaded?.size).toBe(2);
    expect(ctx.state().feedback.status).toBe(
      "Loaded 2 symbols from fw.sym for the current run only. Build identity is unverified; future captures require their own symbols.",
    );
  });

  it.each([
    { name: "in a browser, which reads no DWARF: the flag is left out", desktop: false, want: undefined },
    { name: "inside the desktop shell: the back end's answer", desktop: true, want: false },
  ])("stores an ELF's bundle $name", async ({ desktop, want }) => {
    const ctx = testContext(
      {
        dwarf_load_elf_columns: () =>
          elfColumnsAnswer({ handle: 1, architecture: "ARM", hasDwarf: false, functions: [] }),
      },
      { desktop },
    );
    expect(await importSymbols(ctx, fileOf("fw.elf", elf32([{ name: "main", value: 0x101, size: 8 }])))).toBe(true);
    const stored = JSON.parse(ctx.services.storage?.getItem(kSymbolCacheKey) ?? "{}") as {
      bundles: Record<string, unknown>[];
    };
    expect(stored.bundles).toHaveLength(1);
    expect(stored.bundles[0]?.["hasDwarf"]).toBe(want);
    expect("hasDwarf" in (stored.bundles[0] ?? {})).toBe(desktop);
  });

  it("reports a file without function symbols", async () => {
    const ctx = testContext();
    expect(await importSymbols(ctx, fileOf("empty.map", "nothing here\n"))).toBe(false);
    expect(ctx.state().feedback.error?.title).toBe("Symbols not loaded");
  });
});

describe("routeDroppedFiles", () => {
  it("loads a snapshot then symbols in one drop and lists both entries", async () => {
    const ctx = testContext();
    const ok = await routeDroppedFiles(ctx, [fileOf("cap.bin", dump), fileOf("fw.sym", "08000100 T motor_step\n")]);
    expect(ok).toBe(true);
    expect(ctx.state().feedback.status).toBe("Drag & Drop complete: Loaded Snapshot (cap.bin) + Symbols (fw.sym)");
    expect(ctx.state().session.currentDump?.records[0]?.functionName).toBe("motor_step");
  });

  it("stops at the first unsupported file and keeps what came before", async () => {
    const ctx = testContext();
    const ok = await routeDroppedFiles(ctx, [
      fileOf("cap.bin", dump),
      fileOf("notes.pdf", "%PDF"),
      fileOf("t.stream", stream),
    ]);
    expect(ok).toBe(false);
    expect(ctx.state().session.currentDump).not.toBeNull();
    expect(ctx.state().session.streamData).toBeNull();
    expect(ctx.state().feedback.error?.detail).toBe("Unsupported file type: notes.pdf.");
  });

  it("stops at the first import that fails", async () => {
    const ctx = testContext();
    const ok = await routeDroppedFiles(ctx, [fileOf("bad.bin", "garbage"), fileOf("t.stream", stream)]);
    expect(ok).toBe(false);
    expect(ctx.state().session.streamData).toBeNull();
  });
});

describe("watched ELF reloads", () => {
  const good = elf32([{ name: "main", value: 0x101, size: 8 }]);

  it("refuse an image that fails the structure check and load a sound one", async () => {
    const truncated = good.subarray(0, good.length - 1);
    const ctx = testContext();
    await expect(importSymbols(ctx, fileOf("fw.elf", truncated), () => true)).rejects.toBe(
      "ELF32 file is incomplete or unsupported",
    );
    expect(await importSymbols(ctx, fileOf("fw.elf", good), () => true)).toBe(true);
    expect([...(ctx.state().symbols.loaded?.keys() ?? [])]).toEqual([0x100]);
  });
});
