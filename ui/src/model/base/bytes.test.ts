import { describe, expect, it } from "vitest";

import { sameBytes } from "./bytes.ts";

const at = (offset: number, values: number[]): Uint8Array => {
  const buffer = new Uint8Array(offset + values.length);
  buffer.set(values, offset);
  return buffer.subarray(offset);
};

describe("sameBytes", () => {
  // Words and the tail, aligned and not: a difference anywhere is found.
  it.each([
    { name: "equal, aligned", a: at(0, [1, 2, 3, 4, 5, 6]), b: at(4, [1, 2, 3, 4, 5, 6]), same: true },
    { name: "equal, one unaligned", a: at(1, [1, 2, 3, 4, 5, 6]), b: at(0, [1, 2, 3, 4, 5, 6]), same: true },
    { name: "differ in a word", a: at(0, [1, 2, 3, 4, 5, 6]), b: at(0, [1, 2, 9, 4, 5, 6]), same: false },
    { name: "differ in the tail", a: at(0, [1, 2, 3, 4, 5, 6]), b: at(0, [1, 2, 3, 4, 5, 7]), same: false },
    { name: "differ unaligned", a: at(3, [1, 2, 3, 4, 5]), b: at(0, [1, 2, 3, 4, 6]), same: false },
    { name: "lengths differ", a: at(0, [1, 2, 3, 4]), b: at(0, [1, 2, 3, 4, 0]), same: false },
    { name: "empty", a: at(0, []), b: at(2, []), same: true },
  ])("$name", ({ a, b, same }) => {
    expect(sameBytes(a, b)).toBe(same);
  });
});
