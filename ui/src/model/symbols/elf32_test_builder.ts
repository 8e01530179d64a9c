// A minimal ELF32 image builder for the symbol tests: header, .shstrtab, .strtab, one or two
// symbol tables and the section headers, in either byte order.

export interface ElfSymbol {
  name: string;
  value: number;
  size?: number;
  type?: number;
}

export interface ElfOptions {
  bigEndian?: boolean;
  /** Override of e_shstrndx. */
  shstrndx?: number;
  /** Override of e_shentsize. */
  shentsize?: number;
  /** A second, later symbol table (type 2) whose symbols win. */
  later?: ElfSymbol[];
}

export function elf64Header(): Uint8Array {
  const b = new Uint8Array(256);
  b.set([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1]);
  const v = new DataView(b.buffer);
  v.setUint16(16, 2, true); // ET_EXEC
  v.setUint32(32, 64, true); // e_phoff
  v.setUint32(40, 128, true); // e_shoff
  v.setUint16(52, 64, true); // e_ehsize
  v.setUint16(58, 64, true); // e_shentsize
  v.setUint16(60, 2, true); // e_shnum
  v.setUint16(62, 1, true); // e_shstrndx
  return b;
}

// A minimal ELF32 image: header, .shstrtab, .strtab, one or two symbol tables, section headers.
export function elf32(symbols: ElfSymbol[], options: ElfOptions = {}): Uint8Array {
  const le = !options.bigEndian;
  const bytes: number[] = [];
  const put = (value: number, width: number, at = bytes.length): void => {
    for (let i = 0; i < width; i++) {
      const shift = le ? 8 * i : 8 * (width - 1 - i);
      bytes[at + i] = Math.floor(value / 2 ** shift) & 0xff;
    }
  };
  for (let i = 0; i < 52; i++) bytes.push(0);
  bytes.splice(0, 6, 0x7f, 0x45, 0x4c, 0x46, 1, le ? 1 : 2);

  const names = "\0.shstrtab\0.strtab\0.symtab\0";
  const shstrOffset = bytes.length;
  for (const c of names) bytes.push(c.charCodeAt(0));
  const tables = [symbols, ...(options.later ? [options.later] : [])];
  let strtab = "\0";
  const nameOffsets = tables.map((t) =>
    t.map((s) => {
      const at = strtab.length;
      strtab += s.name + "\0";
      return at;
    }),
  );
  const strOffset = bytes.length;
  for (const c of strtab) bytes.push(c.charCodeAt(0));
  const symOffsets = tables.map((t, ti) => {
    const at = bytes.length;
    // Entry 0 is the null symbol.
    for (let i = 0; i < 16; i++) bytes.push(0);
    t.forEach((s, i) => {
      const e = bytes.length;
      for (let k = 0; k < 16; k++) bytes.push(0);
      put((nameOffsets[ti] as number[])[i] as number, 4, e);
      put(s.value, 4, e + 4);
      put(s.size ?? 0, 4, e + 8);
      bytes[e + 12] = 0x10 | (s.type ?? 2);
    });
    return at;
  });
  const shoff = bytes.length;
  const section = (name: number, type: number, offset: number, size: number, link: number, entsize: number): void => {
    const at = bytes.length;
    for (let i = 0; i < 40; i++) bytes.push(0);
    put(name, 4, at);
    put(type, 4, at + 4);
    put(offset, 4, at + 16);
    put(size, 4, at + 20);
    put(link, 4, at + 24);
    put(entsize, 4, at + 36);
  };
  section(0, 0, 0, 0, 0, 0);
  section(1, 3, shstrOffset, names.length, 0, 0);
  section(11, 3, strOffset, strtab.length, 0, 0);
  tables.forEach((t, ti) => section(19, 2, symOffsets[ti] as number, 16 * (t.length + 1), 2, 16));
  const count = 3 + tables.length;
  put(shoff, 4, 32);
  put(options.shentsize ?? 40, 2, 46);
  put(count, 2, 48);
  put(options.shstrndx ?? 1, 2, 50);
  return Uint8Array.from(bytes);
}
