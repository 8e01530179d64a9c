import { describe, expect, it } from "vitest";

import { columnsAnswer } from "../testing/columns.ts";
import { elfColumnsAnswer, resolvedColumnsAnswer } from "../testing/columns.ts";
import type { ElfDebugInfo, ResolvedAddress } from "./apply_symbols.ts";
import { readElfColumns, readResolvedColumns } from "./elf_columns.ts";

const info: ElfDebugInfo = {
  handle: 3,
  architecture: "Arm",
  hasDwarf: true,
  functions: [
    { address: 0x100, size: 16, name: "_Z4mainv", demangled: "main()", source: "main.cc:3" },
    { address: 0x200, size: 0, name: "plain", demangled: null, source: null },
    { address: 0x300, size: 4, name: "empty_texts", demangled: "", source: "" },
  ],
};

// As the JSON answer has them: every member of a frame, null when absent.
const resolved: ResolvedAddress[] = [
  {
    address: 0x1000,
    frames: [
      { function: "inl", file: "inl.h", line: 4, column: 9 },
      { function: "main", file: "main.c", line: 42, column: null },
    ],
  },
  { address: 0, frames: [] },
  { address: 0x2000, frames: [{ function: null, file: null, line: null, column: null }] },
  { address: 2 ** 40, frames: [{ function: "", file: "g.c", line: null, column: 2 }] },
];

describe("the ELF answers as columns", () => {
  it("read back as the function list of the JSON answer", () => {
    expect(readElfColumns(elfColumnsAnswer(info))).toEqual({ ok: true, value: info });
  });

  it("read back as the frames of the JSON answer, address by address", () => {
    const read = readResolvedColumns(resolvedColumnsAnswer(resolved));
    expect(read).toEqual({ ok: true, value: resolved });
    if (read.ok)
      expect(read.value.map((r) => r.frames.map((f) => Object.keys(f)))).toEqual(
        resolved.map((r) => r.frames.map((f) => Object.keys(f))),
      );
  });

  it.each([
    {
      name: "another schema",
      bytes: () => columnsAnswer("DUMP", []),
      error: 'columnar answer: schema "DUMP" where ELFI was expected',
    },
    {
      name: "a column missing",
      bytes: () => columnsAnswer("ELFI", [{ name: "handle", type: "u64", values: [1] }]),
      error: "columnar answer: no column architecture",
    },
  ])("a function list with $name is refused", ({ bytes, error }) => {
    expect(readElfColumns(bytes())).toEqual({ ok: false, error });
  });

  it("frames that do not add up to their counts are refused", () => {
    const bytes = columnsAnswer(
      "RSLV",
      [
        { name: "address", type: "u64", values: [1, 2] },
        { name: "frameCount", type: "u32", values: [1, 1] },
        { name: "function", type: "string", values: [0] },
        { name: "file", type: "string", values: [0] },
        { name: "line", type: "u32", values: [1] },
        { name: "column", type: "u32", values: [0] },
        { name: "present", type: "u8", values: [3] },
      ],
      ["f"],
    );
    expect(readResolvedColumns(bytes)).toEqual({ ok: false, error: "columnar answer: 2 frames counted, 1 given" });
  });
});
