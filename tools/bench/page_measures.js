// Measures shared by the window benchmarks' page scripts, which add this file after the window
// tests' page helpers.
/** Resolves at the next animation frame, with the frame's time. */
const frame = () => new Promise((r) => requestAnimationFrame(r));
/** The `p`th percentile of `xs` by nearest rank (p in 0-100). */
const percentile = (xs, p) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
};
/** `x` to one decimal, as the benchmarks print milliseconds. */
const round = (x) => Math.round(x * 10) / 10;
