import { defineConfig } from "@playwright/test";

import base from "../playwright.config.ts";

// Speed figures of the page's views in Chromium, not tests: each script prints a table.
//   ../tools/build-ui.sh && npx playwright test -c bench/playwright.config.ts
export default defineConfig({
  ...base,
  testDir: ".",
  testMatch: "*.bench.ts",
  fullyParallel: false,
  workers: 1,
  timeout: 600_000,
});
