import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { sortByKeyDescending } from "./sort.ts";

describe("sortByKeyDescending", () => {
  it("matches a stable comparator sort for any keys", () => {
    const key = fc.oneof(
      fc.integer({ min: 0, max: 20 }),
      fc.constant(2 ** 52),
      fc.double({ noNaN: true, noDefaultInfinity: true }),
      fc.integer({ min: -5, max: 5 }),
    );
    fc.assert(
      fc.property(fc.array(key, { maxLength: 60 }), (keys) => {
        const items = keys.map((k, i) => ({ k, i }));
        const want = [...items].sort((a, b) => b.k - a.k);
        expect(sortByKeyDescending(items, (x) => x.k)).toEqual(want);
      }),
    );
  });

  it("keeps the order of equal keys in a large packed sort", () => {
    const items = Array.from({ length: 70_000 }, (_, i) => ({ k: i % 3, i }));
    const sorted = sortByKeyDescending(items, (x) => x.k);
    expect(sorted.slice(0, 3).map((x) => x.i)).toEqual([2, 5, 8]);
    expect(sorted.at(-1)?.i).toBe(69_999);
  });
});
