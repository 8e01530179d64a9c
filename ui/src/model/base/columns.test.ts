import { describe, expect, it } from "vitest";

import { columnsAnswer } from "../testing/columns.ts";
import { ColumnCursor, readColumns } from "./columns.ts";

const kGood = (): Uint8Array =>
  columnsAnswer(
    "TEST",
    [
      { name: "n", type: "u32", values: [1, 2, 3] },
      { name: "s", type: "string", values: [0, 1, 0] },
    ],
    ["zwölf", ""],
  );

/** A copy of `bytes` with `edit` applied through a DataView. */
function edited(bytes: Uint8Array, edit: (view: DataView, bytes: Uint8Array) => void): Uint8Array {
  const copy = bytes.slice();
  edit(new DataView(copy.buffer), copy);
  return copy;
}

// Offsets of the good answer: two descriptors from 16, the string table from 48 (4 strings: the
// two given and the two column names).
const kFirstDescriptor = 16;
const kSecondDescriptor = 32;
const kStringTable = 48;

describe("readColumns", () => {
  it("reads every column type in place, strings decoded", () => {
    const bytes = columnsAnswer(
      "ALLT",
      [
        { name: "u8", type: "u8", values: [0, 255] },
        { name: "u16", type: "u16", values: [0, 65535] },
        { name: "u32", type: "u32", values: [0, 4294967295] },
        { name: "u64", type: "u64", values: [0n, 2n ** 53n + 1n, 2n ** 64n - 1n] },
        { name: "i32", type: "i32", values: [-1, -2147483648] },
        { name: "i64", type: "i64", values: [-1n, -(2n ** 53n) - 3n] },
        { name: "f64", type: "f64", values: [-0.5, 1e300] },
        { name: "names", type: "string", values: [0, 1, 0] },
      ],
      ["zwölf", "ascii"],
    );
    const read = readColumns(bytes, "ALLT");
    expect(read.ok).toBe(true);
    if (!read.ok) return;
    const c = new ColumnCursor(read.value);
    expect([...c.u8("u8")]).toEqual([0, 255]);
    expect([...c.u16("u16")]).toEqual([0, 65535]);
    expect([...c.u32("u32")]).toEqual([0, 4294967295]);
    // Rounded to the nearest double, as JSON.parse reads the same digits.
    expect([...c.u64AsNumbers("u64")]).toEqual([0, JSON.parse("9007199254740993"), JSON.parse("18446744073709551615")]);
    expect([...c.i32("i32")]).toEqual([-1, -2147483648]);
    expect([...c.i64AsNumbers("i64")]).toEqual([-1, JSON.parse("-9007199254740995")]);
    expect([...c.f64("f64")]).toEqual([-0.5, 1e300]);
    expect(c.strings("names")).toEqual(["zwölf", "ascii", "zwölf"]);
    expect(c.error).toBeNull();
    // In place: the column views the answer's own buffer.
    expect(c.u32("u32").buffer).toBe(bytes.buffer);
  });

  it.each([
    { name: "ASCII only, empty and longer strings", strings: ["", "x".repeat(100), "main", ""] },
    { name: "ASCII and UTF-8", strings: ["main", "zwölf", "\u{1F600}", "", "y".repeat(70) + "é"] },
  ])("reads the string table back: $name", ({ strings }) => {
    const bytes = columnsAnswer("STRS", [{ name: "s", type: "string", values: strings.map((_, i) => i) }], strings);
    const read = readColumns(bytes, "STRS");
    expect(read.ok && new ColumnCursor(read.value).strings("s")).toEqual(strings);
  });

  it.each<{ name: string; bytes: () => Uint8Array; error: string }>([
    { name: "empty", bytes: () => new Uint8Array(0), error: "columnar answer: shorter than its header" },
    {
      name: "wrong magic",
      bytes: () => edited(kGood(), (_, b) => (b[0] = 0x58)),
      error: "columnar answer: no CQCL magic",
    },
    {
      name: "another layout version",
      bytes: () => edited(kGood(), (v) => v.setUint16(4, 2, true)),
      error: "columnar answer: layout version 2 is not supported",
    },
    {
      name: "another schema",
      bytes: () => edited(kGood(), (_, b) => b.set([0x53, 0x54, 0x52, 0x4d], 8)),
      error: 'columnar answer: schema "STRM" where TEST was expected',
    },
    {
      name: "cut short of a multiple of 8",
      bytes: () => kGood().slice(0, kGood().length - 4),
      error: "columnar answer: length is not a multiple of 8",
    },
    {
      name: "more columns than descriptors fit",
      bytes: () => edited(kGood(), (v) => v.setUint16(6, 60000, true)),
      error: "columnar answer: string table out of bounds",
    },
    {
      name: "a string count past the end",
      bytes: () => edited(kGood(), (v) => v.setUint32(12, 0xffffffff, true)),
      error: "columnar answer: string table out of bounds",
    },
    {
      name: "string offsets that decrease",
      bytes: () => edited(kGood(), (v) => v.setUint32(kStringTable + 4, 100, true)),
      error: "columnar answer: string offsets out of order",
    },
    {
      name: "a first string offset that is not 0",
      bytes: () => edited(kGood(), (v) => v.setUint32(kStringTable, 1, true)),
      error: "columnar answer: string offsets out of order",
    },
    {
      name: "string bytes past the end",
      bytes: () => edited(kGood(), (v) => v.setUint32(kStringTable + 16, 0x7fffffff, true)),
      error: "columnar answer: string bytes out of bounds",
    },
    {
      name: "a string that is not UTF-8",
      bytes: () => edited(kGood(), (_, b) => (b[kStringTable + 20 + 1] = 0xff)),
      error: "columnar answer: a string is not UTF-8",
    },
    {
      // The text as a whole is UTF-8; its first two strings are not.
      name: "a character cut between two strings",
      bytes: () => edited(kGood(), (v) => v.setUint32(kStringTable + 4, 3, true)),
      error: "columnar answer: a string is not UTF-8",
    },
    {
      name: "an unknown column type",
      bytes: () => edited(kGood(), (_, b) => (b[kFirstDescriptor + 4] = 9)),
      error: "columnar answer: column 0 has an unknown type 9",
    },
    {
      name: "a column name that is no string",
      bytes: () => edited(kGood(), (v) => v.setUint32(kFirstDescriptor, 4, true)),
      error: "columnar answer: column 0 names no string",
    },
    {
      name: "a repeated column name",
      bytes: () => edited(kGood(), (v) => v.setUint32(kSecondDescriptor, v.getUint32(kFirstDescriptor, true), true)),
      error: "columnar answer: column n repeats",
    },
    {
      name: "a misaligned column",
      bytes: () =>
        edited(kGood(), (v) => v.setUint32(kFirstDescriptor + 12, v.getUint32(kFirstDescriptor + 12, true) + 4, true)),
      error: "columnar answer: column n is not aligned",
    },
    {
      name: "a column past the end",
      bytes: () => edited(kGood(), (v) => v.setUint32(kFirstDescriptor + 8, 1000, true)),
      error: "columnar answer: column n out of bounds",
    },
    {
      name: "a column over the header",
      bytes: () => edited(kGood(), (v) => v.setUint32(kFirstDescriptor + 12, 8, true)),
      error: "columnar answer: column n out of bounds",
    },
    {
      name: "a huge count that wraps in 32 bits",
      bytes: () => edited(kGood(), (v) => v.setUint32(kFirstDescriptor + 8, 0x40000001, true)),
      error: "columnar answer: column n out of bounds",
    },
    {
      name: "a string index out of range",
      bytes: () => edited(kGood(), (v) => v.setUint32(v.getUint32(kSecondDescriptor + 12, true) + 4, 4, true)),
      error: "columnar answer: column s holds a string index out of range",
    },
  ])("refuses $name", ({ bytes, error }) => {
    expect(readColumns(bytes(), "TEST")).toEqual({ ok: false, error });
  });

  it("refuses an answer that does not start its buffer (columns could not be viewed in place)", () => {
    const padded = new Uint8Array(kGood().length + 8);
    padded.set(kGood(), 8);
    expect(readColumns(padded.subarray(8), "TEST")).toEqual({
      ok: false,
      error: "columnar answer: not at the start of its buffer",
    });
  });
});

describe("ColumnCursor", () => {
  it("keeps the first missing or mistyped column as its error and answers empty arrays", () => {
    const read = readColumns(kGood(), "TEST");
    if (!read.ok) throw new Error(read.error);
    const c = new ColumnCursor(read.value);
    expect(c.u16("n")).toHaveLength(0);
    expect(c.u8("missing")).toHaveLength(0);
    expect(c.error).toBe("columnar answer: column n holds u32, not u16");
  });

  it.each([
    ["a scalar with two values", (c: ColumnCursor) => c.u32Scalar("n"), "columnar answer: n is not a single value"],
    [
      "columns of unequal length",
      (c: ColumnCursor) => c.sameLength(2, "n"),
      "columnar answer: n has 3 elements, not 2",
    ],
  ])("refuses %s", (_name, use, error) => {
    const read = readColumns(kGood(), "TEST");
    if (!read.ok) throw new Error(read.error);
    const c = new ColumnCursor(read.value);
    use(c);
    expect(c.error).toBe(error);
  });
});
