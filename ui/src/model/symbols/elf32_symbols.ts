// Function symbols of a 32-bit ELF image, from its last symbol table. Fields are read in the byte
// order of e_ident[EI_DATA] (1 little-endian, anything else big-endian); every offset and count
// comes from the file and is checked against its length before use.

import { decodeWindows1252 } from "../formats/text_decode.ts";
import { normalizeAddress } from "./symbol_map.ts";
import type { SymbolMap } from "./symbol_map.ts";

const kSymbolTableType = 2; // SHT_SYMTAB
const kFunc = 2; // STT_FUNC
const kNoType = 0; // STT_NOTYPE

const utf8 = new TextDecoder("utf-8", { fatal: false });

interface Section {
  name: number;
  type: number;
  offset: number;
  size: number;
  link: number;
  entsize: number;
}

/** The function symbols of an ELF32 file; an empty map for anything that cannot be read. */
export function readElf32Symbols(bytes: Uint8Array): SymbolMap {
  const out: SymbolMap = new Map();
  const n = bytes.length;
  if (n < 52 || bytes[0] !== 0x7f || bytes[1] !== 0x45 || bytes[2] !== 0x4c || bytes[3] !== 0x46) return out;
  const view = new DataView(bytes.buffer, bytes.byteOffset, n);
  const le = bytes[5] === 1;
  const u16 = (at: number): number => view.getUint16(at, le);
  const u32 = (at: number): number => view.getUint32(at, le);

  const shoff = u32(32);
  const shentsize = u16(46);
  const shnum = u16(48);
  const shstrndx = u16(50);
  if (shnum === 0 || shentsize < 40 || shoff + shnum * shentsize > n || shstrndx >= shnum) return out;

  const sections: Section[] = [];
  for (let i = 0; i < shnum; i++) {
    const at = shoff + i * shentsize;
    sections.push({
      name: u32(at),
      type: u32(at + 4),
      offset: u32(at + 16),
      size: u32(at + 20),
      link: u32(at + 24),
      entsize: u32(at + 36),
    });
  }
  // A table's byte range, cut at the end of the file.
  const range = (s: Section): [number, number] => {
    const start = Math.min(s.offset, n);
    return [start, Math.min(s.offset + s.size, n)];
  };
  const [namesStart, namesEnd] = range(sections[shstrndx] as Section);
  const sectionName = (offset: number): string => {
    const start = namesStart + offset;
    if (offset >= namesEnd - namesStart) return "";
    let stop = start;
    while (stop < namesEnd && bytes[stop] !== 0) stop++;
    return decodeWindows1252(bytes, start, stop);
  };

  let symtab: Section | undefined;
  let strtab: Section | undefined;
  for (const s of sections) {
    if (s.type === kSymbolTableType || sectionName(s.name) === ".symtab") {
      symtab = s;
      if (s.link < shnum) strtab = sections[s.link];
    }
  }
  if (!symtab || !strtab) return out;

  const [strStart, strEnd] = range(strtab);
  const entsize = symtab.entsize === 0 ? 16 : symtab.entsize;
  const count = Math.floor(symtab.size / entsize);
  for (let i = 0; i < count; i++) {
    const at = symtab.offset + i * entsize;
    if (at + 16 > n) break;
    const nameOffset = u32(at);
    const value = u32(at + 4);
    const size = u32(at + 8);
    const type = (bytes[at + 12] as number) & 15;
    if (value === 0 || nameOffset === 0 || (type !== kFunc && type !== kNoType)) continue;
    if (nameOffset >= strEnd - strStart) continue;
    let stop = strStart + nameOffset;
    while (stop < strEnd && bytes[stop] !== 0) stop++;
    const name = utf8.decode(bytes.subarray(strStart + nameOffset, stop));
    if (name === "" || name.startsWith("$") || name.startsWith(".")) continue;
    out.set(normalizeAddress(value), size > 0 ? { name, size } : { name });
  }
  return out;
}
