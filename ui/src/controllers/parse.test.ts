import { describe, expect, it } from "vitest";

import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { buildDump } from "../model/testing/bytes.ts";
import { dumpColumnsAnswer } from "../model/testing/columns.ts";
import { parseDump } from "./parse.ts";
import { testContext } from "./test_support.ts";

describe("parseDump in the desktop shell", () => {
  // More records than one slice: the records built across turns of the event loop are the dump's.
  it("reads the back end's columns, slice after slice", async () => {
    const bytes = buildDump({
      records: Array.from({ length: 20_000 }, (_, i) => ({ fn: 0x08000000 + 4 * i, caller: i % 7, calls: i + 1 })),
    });
    const parsed = parseDumpFallback(bytes);
    if (!parsed.ok) throw new Error(parsed.error);
    const expected = { ...parsed.value, header: { ...parsed.value.header, extMetadata: null, crashInfo: null } };
    const ctx = testContext({ parse_dump_columns: () => dumpColumnsAnswer(expected) }, { desktop: true });
    expect(await parseDump(ctx, bytes, false)).toEqual(expected);
  });

  it("rejects with the reader's text when the answer is malformed", async () => {
    const ctx = testContext({ parse_dump_columns: () => new Uint8Array(8) }, { desktop: true });
    await expect(parseDump(ctx, new Uint8Array(0), false)).rejects.toBe("columnar answer: shorter than its header");
  });
});
