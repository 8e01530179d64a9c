import { defineConfig } from "@playwright/test";

import base from "../playwright.config.ts";

// Browser benchmarks of the page (not part of the e2e suite):
//   ../tools/build-ui.sh && npx playwright test -c bench/playwright.config.ts
// One worker, so figures are not skewed by a parallel run. Each script prints its table.
export default defineConfig({
  ...base,
  testDir: ".",
  testMatch: "*.bench.ts",
  fullyParallel: false,
  workers: 1,
  timeout: 600_000,
  use: {
    ...base.use,
    launchOptions: {
      ...base.use?.launchOptions,
      args: [...(base.use?.launchOptions?.args ?? []), "--enable-precise-memory-info", "--force-device-scale-factor=1"],
    },
  },
});
