// The structure check of a watched ELF file on reload: it must be a well-formed 32-bit ELF whose
// section headers and symbol tables lie inside the file, with at least one function symbol. A
// user import is more lenient (any image the page's reader or the back end can read).

import { fail, ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";
import { readElf32Symbols } from "./elf32_symbols.ts";
import type { SymbolMap } from "./symbol_map.ts";

export const kStrictElfText = "ELF32 file is incomplete or unsupported";
export const kNoElfSymbolsText = "ELF contains no supported function symbols";

export function checkStrictElf32(bytes: Uint8Array): Result<SymbolMap> {
  const n = bytes.length;
  if (n < 52 || bytes[0] !== 0x7f || bytes[1] !== 0x45 || bytes[2] !== 0x4c || bytes[3] !== 0x46) return fail(kStrictElfText);
  if (bytes[4] !== 1 || (bytes[5] !== 1 && bytes[5] !== 2)) return fail(kStrictElfText);
  const le = bytes[5] === 1;
  const view = new DataView(bytes.buffer, bytes.byteOffset, n);
  const u16 = (at: number): number => view.getUint16(at, le);
  const u32 = (at: number): number => view.getUint32(at, le);
  const shoff = u32(32);
  const shentsize = u16(46);
  const shnum = u16(48);
  const shstrndx = u16(50);
  if (shnum === 0 || shentsize < 40 || shoff + shentsize * shnum > n || shstrndx >= shnum) return fail(kStrictElfText);
  for (let i = 0; i < shnum; i++) {
    const at = shoff + shentsize * i;
    const type = u32(at + 4);
    const offset = u32(at + 16);
    const size = u32(at + 20);
    if (type !== 8 && size > 0 && offset + size > n) return fail(kStrictElfText);
    if (type === 2) {
      const entsize = u32(at + 36);
      const link = u32(at + 24);
      if (entsize < 16 || size % entsize !== 0 || link >= shnum) return fail(kStrictElfText);
    }
  }
  const symbols = readElf32Symbols(bytes);
  return symbols.size === 0 ? fail(kNoElfSymbolsText) : ok(symbols);
}
