import { defineConfig } from "vitest/config";

// Unit tests of pure modules run in Node; the browser-level suites live in e2e/ (Playwright).
export default defineConfig({
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tests/**/*.test.ts"],
    environment: "node",
    // The shell's bridge reads and writes 64-bit integers exactly through JSON.parse's source text
    // and JSON.rawJSON, as the web view and Chromium have them; Node 20 keeps both behind a flag.
    execArgv: "rawJSON" in JSON ? [] : ["--harmony-json-parse-with-source"],
    reporters: ["default"],
    // A few tests build trees and scenes of 100,000 nodes; on a loaded two-core machine they take
    // seconds where they take well under one alone. Speed is the benchmarks' job, not this limit's.
    testTimeout: 20_000,
  },
});
