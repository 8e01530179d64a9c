import { availableParallelism } from "node:os";

import { defineConfig } from "@playwright/test";

// Drives Debian's Chromium; Playwright never downloads a browser here. The page is served from
// dist/ by request interception (see e2e/serve.ts), so no port is opened and parallel runs on one
// machine cannot collide.
export default defineConfig({
  testDir: "e2e",
  fullyParallel: true,
  // One browser per worker; half the cores leaves room for the page build and the back end.
  workers: Math.max(2, Math.floor(availableParallelism() / 2)),
  reporter: [["list"]],
  // Generous: a 2-core CI machine runs the page three times slower than a developer machine.
  timeout: 60_000,
  use: {
    browserName: "chromium",
    viewport: { width: 1480, height: 920 },
    launchOptions: {
      executablePath: process.env.CELQOR_CHROMIUM ?? "/usr/bin/chromium",
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
  },
});
