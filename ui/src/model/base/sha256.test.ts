import { createHash } from "node:crypto";

import { describe, expect, it } from "vitest";

import { Sha256 } from "./sha256.ts";

/** Bytes of a fixed pseudo-random pattern. */
function pattern(n: number): Uint8Array {
  const out = new Uint8Array(n);
  let x = 12345;
  for (let i = 0; i < n; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

const reference = (bytes: Uint8Array): string => createHash("sha256").update(bytes).digest("hex");

describe("Sha256", () => {
  it.each([
    {
      name: "nothing",
      bytes: new Uint8Array(0),
      want: "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
    },
    {
      name: '"abc"',
      bytes: new TextEncoder().encode("abc"),
      want: "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    },
  ])("digests $name as the standard's example", ({ bytes, want }) => {
    const sha = new Sha256();
    sha.update(bytes);
    expect(sha.hex()).toBe(want);
  });

  // Lengths about the padding's limits (55 and 56 bytes in the last block) and the block size.
  it.each([55, 56, 63, 64, 65, 119, 120, 128, 1_000_003])("digests %i bytes in any pieces", (n) => {
    const bytes = pattern(n);
    for (const piece of [1, 7, 64, 1000, n]) {
      const sha = new Sha256();
      for (let at = 0; at < n; at += piece) sha.update(bytes.subarray(at, at + piece));
      expect(sha.hex()).toBe(reference(bytes));
    }
  });
});
