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
  },
});
