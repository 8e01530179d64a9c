import { defineConfig } from "@playwright/test";

import base from "../playwright.config.ts";

// Measurements in Chromium (not tests): npx playwright test -c bench/playwright.config.ts
// Needs the built page (../tools/build-ui.sh). Prints the figures; CELQOR_BENCH_STRICT=1 fails on a
// missed target.
export default defineConfig({
  ...base,
  testDir: ".",
  testMatch: "*.bench.ts",
  fullyParallel: false,
  workers: 1,
  timeout: 600_000,
});
