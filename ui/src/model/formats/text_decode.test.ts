import { describe, expect, it } from "vitest";

import { decodeWindows1252, decodeWindows1252Field } from "./text_decode.ts";

describe("decodeWindows1252", () => {
  // The 0x80..0x9F range is where windows-1252 differs from ISO-8859-1.
  it.each([
    { byte: 0x80, char: "\u20ac" },
    { byte: 0x8a, char: "\u0160" },
    { byte: 0x81, char: "\u0081" },
    { byte: 0x92, char: "\u2019" },
    { byte: 0x9f, char: "\u0178" },
    { byte: 0xa0, char: "\u00a0" },
    { byte: 0xe9, char: "\u00e9" },
  ])("byte $byte", ({ byte, char }) => {
    expect(decodeWindows1252(Uint8Array.of(byte))).toBe(char);
  });

  it.each([
    { name: "stops at the first zero byte", bytes: [0x61, 0xe9, 0, 0x62], want: "aé" },
    { name: "whole field without zero byte", bytes: [0x80, 0x41], want: "€A" },
    { name: "empty field", bytes: [0, 0x41], want: "" },
  ])("field: $name", ({ bytes, want }) => {
    expect(decodeWindows1252Field(Uint8Array.from(bytes), 0, bytes.length)).toBe(want);
  });
});
