// The reader of columnar answers: the back end's binary form of decoded data (its writer and the
// layout are documented in src/base/columns.h). In short, little-endian throughout:
//   "CQCL" | u16 layout version (1) | u16 column count C | 4-byte ASCII schema | u32 string count S
//   C descriptors of 16 bytes: u32 name (string index) | u8 type | 3 zero bytes | u32 count |
//                              u32 offset (a multiple of 8)
//   (S + 1) u32 string offsets | the UTF-8 string bytes | padding to 8 | the columns, each 8-aligned
// Every rule is checked before anything is read: an answer that breaks one is refused whole, with
// the rule in the error text. Columns are viewed in place (no copy) as typed arrays.

import type { Result } from "./result.ts";
import { fail, ok } from "./result.ts";

export const kColumnsLayoutVersion = 1;

/** Element types by their code in a descriptor. */
export const COLUMN_TYPES = ["", "u8", "u16", "u32", "u64", "i32", "i64", "f64", "string"] as const;
export type ColumnType = Exclude<(typeof COLUMN_TYPES)[number], "">;

const kWidth: Record<ColumnType, number> = { u8: 1, u16: 2, u32: 4, u64: 8, i32: 4, i64: 8, f64: 8, string: 4 };
const kHeader = 16;
const kDescriptor = 16;
const kLittleEndianHost = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

interface ColumnEntry {
  readonly type: ColumnType;
  readonly count: number;
  readonly offset: number;
}

/** A checked columnar answer. */
export interface Columns {
  readonly schema: string;
  /** The string table, decoded. */
  readonly strings: readonly string[];
  readonly buffer: ArrayBuffer;
  /** Each column's type, element count and offset, by name. */
  readonly entries: ReadonlyMap<string, ColumnEntry>;
}

/**
 * Checks a columnar answer of the expected `schema` and decodes its string table. `bytes` must start
 * at offset 0 of its buffer (as an answer received whole does), so that columns can be viewed in
 * place.
 */
export function readColumns(bytes: Uint8Array, schema: string): Result<Columns> {
  const size = bytes.byteLength;
  if (bytes.byteOffset !== 0) return fail("columnar answer: not at the start of its buffer");
  if (size < kHeader) return fail("columnar answer: shorter than its header");
  const view = new DataView(bytes.buffer, 0, size);
  const magic = String.fromCharCode(bytes[0] as number, bytes[1] as number, bytes[2] as number, bytes[3] as number);
  if (magic !== "CQCL") return fail("columnar answer: no CQCL magic");
  const version = view.getUint16(4, true);
  if (version !== kColumnsLayoutVersion) return fail(`columnar answer: layout version ${version} is not supported`);
  if (size % 8 !== 0) return fail("columnar answer: length is not a multiple of 8");
  const columnCount = view.getUint16(6, true);
  const found = String.fromCharCode(bytes[8] as number, bytes[9] as number, bytes[10] as number, bytes[11] as number);
  if (found !== schema) return fail(`columnar answer: schema ${JSON.stringify(found)} where ${schema} was expected`);
  const stringCount = view.getUint32(12, true);

  const tableAt = kHeader + kDescriptor * columnCount;
  // Numbers below stay far under 2^53, so these sums are exact.
  if (tableAt + 4 * (stringCount + 1) > size) return fail("columnar answer: string table out of bounds");
  let previous = 0;
  for (let i = 0; i <= stringCount; i++) {
    const offset = view.getUint32(tableAt + 4 * i, true);
    if ((i === 0 && offset !== 0) || offset < previous) return fail("columnar answer: string offsets out of order");
    previous = offset;
  }
  const textAt = tableAt + 4 * (stringCount + 1);
  if (textAt + previous > size) return fail("columnar answer: string bytes out of bounds");
  const dataStart = textAt + previous;
  const strings = decodeStrings(bytes, view, tableAt, textAt, stringCount, dataStart);
  if (strings === null) return fail("columnar answer: a string is not UTF-8");

  const entries = new Map<string, ColumnEntry>();
  for (let c = 0; c < columnCount; c++) {
    const at = kHeader + kDescriptor * c;
    const nameIndex = view.getUint32(at, true);
    const code = bytes[at + 4] as number;
    const count = view.getUint32(at + 8, true);
    const offset = view.getUint32(at + 12, true);
    const type = COLUMN_TYPES[code];
    if (type === undefined || type === "") return fail(`columnar answer: column ${c} has an unknown type ${code}`);
    if (nameIndex >= stringCount) return fail(`columnar answer: column ${c} names no string`);
    const name = strings[nameIndex] as string;
    if (entries.has(name)) return fail(`columnar answer: column ${name} repeats`);
    if (offset % 8 !== 0) return fail(`columnar answer: column ${name} is not aligned`);
    if (offset < dataStart || offset + count * kWidth[type] > size)
      return fail(`columnar answer: column ${name} out of bounds`);
    if (type === "string") {
      for (let i = 0; i < count; i++) {
        if (view.getUint32(offset + 4 * i, true) >= stringCount)
          return fail(`columnar answer: column ${name} holds a string index out of range`);
      }
    }
    entries.set(name, { type, count, offset });
  }
  return ok({ schema, strings, buffer: bytes.buffer as ArrayBuffer, entries });
}

const kUtf8 = new TextDecoder("utf-8", { fatal: true });

/** The string table's strings; null when one is not UTF-8. Its text lies in [textAt, textEnd). */
function decodeStrings(
  bytes: Uint8Array,
  view: DataView,
  tableAt: number,
  textAt: number,
  count: number,
  textEnd: number,
): string[] | null {
  const out = new Array<string>(count);
  // Text all ASCII (one character decoded per byte): decoded at once and cut at the offsets, some ten
  // times faster in WebKit than string by string for the tens of thousands of names of a large image.
  const text = bytes.subarray(textAt, textEnd);
  let whole: string | null = null;
  try {
    whole = kUtf8.decode(text);
  } catch {
    // Not UTF-8 as a whole: string by string below, which says whether one is not.
  }
  if (whole !== null && whole.length === text.length) {
    for (let i = 0; i < count; i++) {
      out[i] = whole.slice(view.getUint32(tableAt + 4 * i, true), view.getUint32(tableAt + 4 * (i + 1), true));
    }
    return out;
  }
  for (let i = 0; i < count; i++) {
    const from = textAt + view.getUint32(tableAt + 4 * i, true);
    const to = textAt + view.getUint32(tableAt + 4 * (i + 1), true);
    let ascii = to - from <= 64;
    for (let j = from; ascii && j < to; j++) if ((bytes[j] as number) >= 0x80) ascii = false;
    try {
      // apply, not a spread: WebKit spreads a typed array through its iterator, some seven times slower.
      out[i] = ascii
        ? String.fromCharCode.apply(null, bytes.subarray(from, to) as unknown as number[])
        : kUtf8.decode(bytes.subarray(from, to));
    } catch {
      return null;
    }
  }
  return out;
}

/**
 * Typed access to the columns a reader needs, with a sticky error: a column that is missing or of
 * another type records the first such error and answers an empty array, so a schema's reader takes
 * its columns in straight lines and checks `error` once.
 */
export class ColumnCursor {
  error: string | null = null;
  constructor(private readonly columns: Columns) {}

  u8(name: string): Uint8Array {
    const e = this.entry(name, "u8");
    return e ? new Uint8Array(this.columns.buffer, e.offset, e.count) : new Uint8Array(0);
  }
  u16(name: string): Uint16Array {
    const e = this.entry(name, "u16");
    if (!e) return new Uint16Array(0);
    if (kLittleEndianHost) return new Uint16Array(this.columns.buffer, e.offset, e.count);
    return Uint16Array.from({ length: e.count }, (_, i) => this.view().getUint16(e.offset + 2 * i, true));
  }
  u32(name: string): Uint32Array {
    return this.u32Of(this.entry(name, "u32"));
  }
  i32(name: string): Int32Array {
    const e = this.entry(name, "i32");
    if (!e) return new Int32Array(0);
    if (kLittleEndianHost) return new Int32Array(this.columns.buffer, e.offset, e.count);
    return Int32Array.from({ length: e.count }, (_, i) => this.view().getInt32(e.offset + 4 * i, true));
  }
  f64(name: string): Float64Array {
    const e = this.entry(name, "f64");
    if (!e) return new Float64Array(0);
    if (kLittleEndianHost) return new Float64Array(this.columns.buffer, e.offset, e.count);
    return Float64Array.from({ length: e.count }, (_, i) => this.view().getFloat64(e.offset + 8 * i, true));
  }
  /**
   * An unsigned 64-bit column as doubles (a copy): exact up to 2^53, rounded to the nearest double
   * beyond, as JSON.parse reads the same integer.
   */
  u64AsNumbers(name: string): Float64Array {
    return this.wideAsNumbers(this.entry(name, "u64"), false);
  }
  /** A signed 64-bit column as doubles (a copy), rounded like u64AsNumbers. */
  i64AsNumbers(name: string): Float64Array {
    return this.wideAsNumbers(this.entry(name, "i64"), true);
  }
  /** A string column: indices into `columns.strings`, each checked to be in range. */
  stringIndices(name: string): Uint32Array {
    return this.u32Of(this.entry(name, "string"));
  }
  /** The strings of a string column. */
  strings(name: string): string[] {
    const strings = this.columns.strings;
    return Array.from(this.stringIndices(name), (i) => strings[i] as string);
  }
  /** The one element of a scalar column (a column of length 1) of unsigned 32-bit integers. */
  u32Scalar(name: string): number {
    const values = this.u32(name);
    if (values.length !== 1) {
      this.error ??= `columnar answer: ${name} is not a single value`;
      return 0;
    }
    return values[0] as number;
  }
  /** Requires the columns named to have `count` elements each. */
  sameLength(count: number, ...names: string[]): void {
    for (const name of names) {
      const e = this.columns.entries.get(name);
      if (e && e.count !== count) this.error ??= `columnar answer: ${name} has ${e.count} elements, not ${count}`;
    }
  }

  private view(): DataView {
    return new DataView(this.columns.buffer);
  }
  private u32Of(e: ColumnEntry | null): Uint32Array {
    if (!e) return new Uint32Array(0);
    if (kLittleEndianHost) return new Uint32Array(this.columns.buffer, e.offset, e.count);
    return Uint32Array.from({ length: e.count }, (_, i) => this.view().getUint32(e.offset + 4 * i, true));
  }
  private wideAsNumbers(e: ColumnEntry | null, signed: boolean): Float64Array {
    if (!e) return new Float64Array(0);
    const out = new Float64Array(e.count);
    const view = this.view();
    for (let i = 0; i < e.count; i++) {
      const lo = view.getUint32(e.offset + 8 * i, true);
      const hi = signed ? view.getInt32(e.offset + 8 * i + 4, true) : view.getUint32(e.offset + 8 * i + 4, true);
      // hi * 2^32 is exact; the one addition rounds to nearest, as parsing the integer would.
      out[i] = hi * 4294967296 + lo;
    }
    return out;
  }
  private entry(name: string, type: ColumnType): ColumnEntry | null {
    const e = this.columns.entries.get(name);
    if (e === undefined) {
      this.error ??= `columnar answer: no column ${name}`;
      return null;
    }
    if (e.type !== type) {
      this.error ??= `columnar answer: column ${name} holds ${e.type}, not ${type}`;
      return null;
    }
    return e;
  }
}
