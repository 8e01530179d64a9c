// Single-byte windows-1252 text (fixed-width text fields of dumps, ELF section names) and lossy
// UTF-8 (symbol files given as bytes).

// Code points of bytes 0x80..0x9F; the five bytes windows-1252 leaves undefined map to the C1
// control of the same value, as browsers decode them.
const kHigh: readonly number[] = [
  0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d,
  0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a,
  0x0153, 0x009d, 0x017e, 0x0178,
];

/** Bytes [start, end) as windows-1252 text, one character per byte. */
export function decodeWindows1252(bytes: Uint8Array, start = 0, end = bytes.length): string {
  let out = "";
  for (let i = start; i < end; i++) {
    const b = bytes[i] as number;
    out += String.fromCharCode(b >= 0x80 && b <= 0x9f ? (kHigh[b - 0x80] as number) : b);
  }
  return out;
}

/** Bytes [start, end) up to the first zero byte (all of them when there is none), as windows-1252. */
export function decodeWindows1252Field(bytes: Uint8Array, start: number, end: number): string {
  let stop = start;
  while (stop < end && bytes[stop] !== 0) stop++;
  return decodeWindows1252(bytes, start, stop);
}

const utf8 = new TextDecoder("utf-8", { fatal: false });

/** UTF-8 with every malformed sequence replaced by U+FFFD. */
export function decodeUtf8Lossy(bytes: Uint8Array): string {
  return utf8.decode(bytes);
}
