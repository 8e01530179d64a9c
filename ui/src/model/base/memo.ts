// Memoisation by the identity of the arguments, for selectors of derived data: a memoised function
// answers the same object until one of its arguments changes by reference (the last call only), so
// views that read it re-render only then.

/** Memoises `fn` on the identity of all its arguments (the last call only). */
export function memoByArgs<A extends readonly unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  let last: { args: A; r: R } | null = null;
  return (...args) => {
    if (last && args.every((a, i) => Object.is(a, last?.args[i]))) return last.r;
    const r = fn(...args);
    last = { args, r };
    return r;
  };
}

/** Memoises a one-argument function on the identity of its argument (the last call only). */
export const memoByRef: <A, R>(fn: (a: A) => R) => (a: A) => R = memoByArgs;

/** The same over two arguments. */
export const memoByRef2: <A, B, R>(fn: (a: A, b: B) => R) => (a: A, b: B) => R = memoByArgs;

/** The same over three arguments. */
export const memoByRef3: <A, B, C, R>(fn: (a: A, b: B, c: C) => R) => (a: A, b: B, c: C) => R = memoByArgs;
