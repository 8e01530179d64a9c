// Comparison of large results for tests: typed arrays of millions of elements, whose walk by
// toEqual takes far longer than the work under test.

/**
 * The path of the first difference between two values of typed arrays, arrays and plain objects,
 * or null: toEqual's walk over millions of elements takes far longer.
 */
export function firstDifference(a: unknown, b: unknown, at = "$"): string | null {
  if (ArrayBuffer.isView(a) || ArrayBuffer.isView(b)) {
    if (!ArrayBuffer.isView(a) || !ArrayBuffer.isView(b) || a.constructor !== b.constructor) return `${at}: types`;
    const x = a as unknown as ArrayLike<number>;
    const y = b as unknown as ArrayLike<number>;
    if (x.length !== y.length) return `${at}: ${x.length} elements, not ${y.length}`;
    for (let i = 0; i < x.length; i++) if (!Object.is(x[i], y[i])) return `${at}[${i}]: ${x[i]}, not ${y[i]}`;
    return null;
  }
  if (typeof a === "object" && a !== null && typeof b === "object" && b !== null) {
    const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
    for (const key of keys) {
      const d = firstDifference(
        (a as Record<string, unknown>)[key],
        (b as Record<string, unknown>)[key],
        `${at}.${key}`,
      );
      if (d !== null) return d;
    }
    return null;
  }
  return Object.is(a, b) ? null : `${at}: ${String(a)}, not ${String(b)}`;
}
