import { defineConfig } from "@playwright/test";

import base from "../playwright.config.ts";

// Browser benchmarks of the built page (ui/dist), one at a time so the figures are not disturbed:
//   ../tools/build-ui.sh && npx playwright test -c bench/playwright.config.ts
// Each prints its figures; CELQOR_BENCH_STRICT=1 also fails on a missed target. Pixels are CSS
// pixels (device scale factor 1) so that canvas figures do not depend on the display.
export default defineConfig({
  ...base,
  testDir: ".",
  testMatch: "*.bench.ts",
  fullyParallel: false,
  workers: 1,
  timeout: 600_000,
  outputDir: "../test-results/bench",
  use: {
    ...base.use,
    launchOptions: {
      ...base.use?.launchOptions,
      args: [...(base.use?.launchOptions?.args ?? []), "--force-device-scale-factor=1"],
    },
  },
});
