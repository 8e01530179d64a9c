import { defineConfig } from "vitest/config";

// Speed figures of the page's decoders and lookup beside the back end's decoders on the same bytes:
//   npx vitest run -c bench/vitest.config.ts
// Not part of the unit tests; it prints a table (and fails on a missed target with CELQOR_BENCH_STRICT=1).
export default defineConfig({
  test: {
    root: new URL("..", import.meta.url).pathname,
    include: ["bench/**/*.perf.ts"],
    environment: "node",
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
});
