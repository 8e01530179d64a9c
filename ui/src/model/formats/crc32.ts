// CRC-32 of IEEE 802.3 in reflected form (polynomial 0xEDB88320, initial value and final XOR
// 0xFFFFFFFF): the zlib value, used for dump trailers, crash headers, stream frames, the v5 writer
// and whole-file ELF checksums.
//
// Table-driven, eight bytes per step ("slicing by 8"); the tables are built from the bitwise
// definition, so every value equals the bit-by-bit computation.

const kPolynomial = 0xedb88320;

function buildTables(): Uint32Array[] {
  const tables: Uint32Array[] = [];
  const first = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? kPolynomial ^ (c >>> 1) : c >>> 1;
    first[n] = c >>> 0;
  }
  tables.push(first);
  for (let t = 1; t < 8; t++) {
    const prev = tables[t - 1] as Uint32Array;
    const next = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      const p = prev[n] as number;
      next[n] = ((p >>> 8) ^ (first[p & 0xff] as number)) >>> 0;
    }
    tables.push(next);
  }
  return tables;
}

const [T0, T1, T2, T3, T4, T5, T6, T7] = buildTables() as [
  Uint32Array,
  Uint32Array,
  Uint32Array,
  Uint32Array,
  Uint32Array,
  Uint32Array,
  Uint32Array,
  Uint32Array,
];

/**
 * Feeds bytes[start, end) into a running (pre-inverted) register value and answers the new one.
 * Start from 0xFFFFFFFF and XOR the end result with 0xFFFFFFFF to get the CRC-32.
 */
export function crc32Update(running: number, bytes: Uint8Array, start = 0, end = bytes.length): number {
  let c = running >>> 0;
  let i = start;
  const stop8 = end - 8;
  while (i <= stop8) {
    const a =
      c ^
      ((bytes[i] as number) |
        ((bytes[i + 1] as number) << 8) |
        ((bytes[i + 2] as number) << 16) |
        ((bytes[i + 3] as number) << 24));
    c =
      (T7[a & 0xff] as number) ^
      (T6[(a >>> 8) & 0xff] as number) ^
      (T5[(a >>> 16) & 0xff] as number) ^
      (T4[a >>> 24] as number) ^
      (T3[bytes[i + 4] as number] as number) ^
      (T2[bytes[i + 5] as number] as number) ^
      (T1[bytes[i + 6] as number] as number) ^
      (T0[bytes[i + 7] as number] as number);
    i += 8;
  }
  while (i < end) {
    c = (T0[(c ^ (bytes[i] as number)) & 0xff] as number) ^ (c >>> 8);
    i++;
  }
  return c >>> 0;
}

/** The CRC-32 of bytes[start, end). crc32 of the ASCII text "123456789" is 0xCBF43926. */
export function crc32(bytes: Uint8Array, start = 0, end = bytes.length): number {
  return (crc32Update(0xffffffff, bytes, start, end) ^ 0xffffffff) >>> 0;
}
