import { defineConfig } from "vitest/config";

// Unit tests of pure modules run in Node; the browser-level suites live in e2e/ (Playwright).
export default defineConfig({
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tests/**/*.test.ts"],
    environment: "node",
    reporters: ["default"],
  },
});
