import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { crc32, crc32Update } from "./crc32.ts";

// The bitwise definition, one bit per step: the reference the table-driven routine must match.
function bitwiseCrc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

describe("crc32", () => {
  it.each([
    { name: "check value", text: "123456789", crc: 0xcbf43926 },
    { name: "empty input", text: "", crc: 0 },
    { name: "one byte", text: "a", crc: 0xe8b7be43 },
  ])("$name", ({ text, crc }) => {
    expect(crc32(new TextEncoder().encode(text))).toBe(crc);
  });

  it("equals the bitwise definition for any bytes, lengths not multiples of 8 included", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 300 }), (bytes) => {
        expect(crc32(bytes)).toBe(bitwiseCrc32(bytes));
      }),
    );
  });

  it("can be fed in pieces, and over a sub-range", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 100 }), fc.nat(), fc.nat(), (bytes, a, b) => {
        const i = a % (bytes.length + 1);
        const j = i + (b % (bytes.length - i + 1));
        const running = crc32Update(crc32Update(0xffffffff, bytes, 0, i), bytes, i, bytes.length);
        expect((running ^ 0xffffffff) >>> 0).toBe(crc32(bytes));
        expect(crc32(bytes, i, j)).toBe(bitwiseCrc32(bytes.slice(i, j)));
      }),
    );
  });
});
