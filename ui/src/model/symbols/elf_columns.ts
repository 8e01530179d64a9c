// The back end's ELF answers in their columnar form (schemas "ELFI" and "RSLV", written by
// src/dwarf/dwarf_columns.cc, whose header lists the columns): the same values as the JSON answers
// of dwarf_load_elf and dwarf_resolve_return_addresses, without parsing text.

import { ColumnCursor, readColumns } from "../base/columns.ts";
import { fail, ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";
import type { SourceFrame } from "../formats/records.ts";
import type { ElfDebugInfo, ElfFunction, ResolvedAddress } from "./apply_symbols.ts";

export const kElfColumnsSchema = "ELFI";
export const kResolvedColumnsSchema = "RSLV";

/** Bits of a `present` column: which optional texts a row has. */
const kFirstText = 1;
const kSecondText = 2;

function single<T>(c: ColumnCursor, name: string, values: ArrayLike<T>): T | undefined {
  if (values.length !== 1) c.error ??= `columnar answer: ${name} is not a single value`;
  return values[0];
}

/** Reads a dwarf_load_elf_columns answer; refuses one that breaks the layout or lacks a column. */
export function readElfColumns(bytes: Uint8Array): Result<ElfDebugInfo> {
  const columns = readColumns(bytes, kElfColumnsSchema);
  if (!columns.ok) return columns;
  const c = new ColumnCursor(columns.value);
  const strings = columns.value.strings;
  const handle = single(c, "handle", c.u64AsNumbers("handle"));
  const architecture = single(c, "architecture", c.strings("architecture"));
  const hasDwarf = single(c, "hasDwarf", c.u8("hasDwarf"));
  const address = c.u64AsNumbers("address");
  const size = c.u64AsNumbers("size");
  const name = c.stringIndices("name");
  const demangled = c.stringIndices("demangled");
  const source = c.stringIndices("source");
  const present = c.u8("present");
  c.sameLength(address.length, "size", "name", "demangled", "source", "present");
  if (c.error !== null) return fail(c.error);
  const functions = new Array<ElfFunction>(address.length);
  for (let i = 0; i < address.length; i++) {
    const bits = present[i] as number;
    functions[i] = {
      address: address[i] as number,
      size: size[i] as number,
      name: strings[name[i] as number] as string,
      demangled: (bits & kFirstText) !== 0 ? (strings[demangled[i] as number] as string) : null,
      source: (bits & kSecondText) !== 0 ? (strings[source[i] as number] as string) : null,
    };
  }
  return ok({
    handle: handle as number,
    architecture: architecture as string,
    hasDwarf: hasDwarf === 1,
    functions,
  });
}

/**
 * Reads a dwarf_resolve_return_addresses_columns answer; refuses one that breaks the layout, lacks
 * a column or whose frame counts do not add up to its frames.
 */
export function readResolvedColumns(bytes: Uint8Array): Result<ResolvedAddress[]> {
  const columns = readColumns(bytes, kResolvedColumnsSchema);
  if (!columns.ok) return columns;
  const c = new ColumnCursor(columns.value);
  const strings = columns.value.strings;
  const address = c.u64AsNumbers("address");
  const frameCount = c.u32("frameCount");
  const fn = c.stringIndices("function");
  const file = c.stringIndices("file");
  const line = c.u32("line");
  const column = c.u32("column");
  const present = c.u8("present");
  c.sameLength(address.length, "frameCount");
  c.sameLength(fn.length, "file", "line", "column", "present");
  let frames = 0;
  for (const count of frameCount) frames += count;
  if (frames !== fn.length) c.error ??= `columnar answer: ${frames} frames counted, ${fn.length} given`;
  if (c.error !== null) return fail(c.error);
  const out = new Array<ResolvedAddress>(address.length);
  let at = 0;
  for (let i = 0; i < address.length; i++) {
    const list: SourceFrame[] = [];
    for (const end = at + (frameCount[i] as number); at < end; at++) {
      const bits = present[at] as number;
      const l = line[at] as number;
      const col = column[at] as number;
      list.push({
        function: (bits & kFirstText) !== 0 ? (strings[fn[at] as number] as string) : null,
        file: (bits & kSecondText) !== 0 ? (strings[file[at] as number] as string) : null,
        line: l === 0 ? null : l,
        column: col === 0 ? null : col,
      });
    }
    out[i] = { address: address[i] as number, frames: list };
  }
  return ok(out);
}
