// The structure check a watched ELF must pass before it replaces the loaded symbols: a well-formed
// 32-bit image (either byte order) whose section table and symbol tables stay inside the file.

import { readElf32Symbols } from "./elf32_symbols.ts";
import type { SymbolMap } from "./symbol_map.ts";

const kStrictElfText = "ELF32 file is incomplete or unsupported";

/** The image's function symbols; throws the check's error text on any structural fault. */
export function checkStrictElf32(bytes: Uint8Array): SymbolMap {
  const n = bytes.length;
  if (n < 52 || bytes[0] !== 0x7f || bytes[1] !== 0x45 || bytes[2] !== 0x4c || bytes[3] !== 0x46) throw kStrictElfText;
  if (bytes[4] !== 1 || (bytes[5] !== 1 && bytes[5] !== 2)) throw kStrictElfText;
  const little = bytes[5] === 1;
  const view = new DataView(bytes.buffer, bytes.byteOffset, n);
  const u16 = (at: number): number => view.getUint16(at, little);
  const u32 = (at: number): number => view.getUint32(at, little);
  const shoff = u32(32);
  const shentsize = u16(46);
  const shnum = u16(48);
  const shstrndx = u16(50);
  if (shnum === 0 || shentsize < 40 || shoff + shentsize * shnum > n || shstrndx >= shnum) throw kStrictElfText;
  for (let i = 0; i < shnum; i++) {
    const at = shoff + shentsize * i;
    const type = u32(at + 4);
    const offset = u32(at + 16);
    const size = u32(at + 20);
    if (type !== 8 && size > 0 && offset + size > n) throw kStrictElfText;
    if (type === 2) {
      const entsize = u32(at + 36);
      const link = u32(at + 24);
      if (entsize < 16 || size % entsize !== 0 || link >= shnum) throw kStrictElfText;
    }
  }
  const symbols = readElf32Symbols(bytes);
  if (symbols.size === 0) throw "ELF contains no supported function symbols";
  return symbols;
}
