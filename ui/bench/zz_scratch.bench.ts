// scratch (not committed): CPU profile of live capture through a fake desktop bridge
import { readFileSync, writeFileSync } from "node:fs";
import { test } from "../e2e/serve.ts";
import { kOrigin } from "../e2e/serve.ts";

const packet = readFileSync("/tmp/psnap/max.bin");
const columns = readFileSync("/tmp/psnap-work/max.columns");

test("profile live", async ({ page, errors }) => {
  void errors;
  test.setTimeout(300_000);
  await page.route("http://fake.answers/**", (route) => {
    const url = new URL(route.request().url());
    const body = url.pathname === "/packet" ? packet : columns;
    return route.fulfill({ status: 200, body, headers: { "Access-Control-Allow-Origin": "*" } });
  });
  await page.addInitScript(() => {
    let next = 1;
    const get = async (what: string) => new Uint8Array(await (await fetch("http://fake.answers/" + what)).arrayBuffer());
    const answers: Record<string, (args: Record<string, unknown>) => Promise<unknown> | unknown> = {
      serial_list_ports: () => [],
      tcp_connect: () => null,
      tcp_disconnect: () => null,
      tcp_capture: () => get("packet"),
      parse_dump_columns: () => get("columns"),
    };
    Object.defineProperty(window, "__CELQOR__", {
      value: {
        ready: Promise.resolve(),
        channel(onmessage?: (m: unknown) => void) {
          return { id: next++, onmessage: onmessage ?? null };
        },
        async invoke(cmd: string, args: Record<string, unknown> = {}) {
          const answer = answers[cmd];
          if (!answer) throw `Command ${cmd} not found`;
          return answer(args);
        },
      },
    });
  });
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: /^Target: / }).click();
  await page.locator("#target-transport").selectOption("TCP_SOCKET");
  await page.locator("#tcp-endpoint").fill("127.0.0.1:4567");
  await page.getByRole("button", { name: "Connect TCP" }).click();
  await page.getByText(/^Connected to TCP socket/).waitFor();
  await page.getByRole("button", { name: "Capture", exact: true }).click();
  await page.getByText(/^Captured 3145716 bytes/).waitFor({ timeout: 60000 });
  await page.waitForTimeout(3000);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  await page.getByRole("button", { name: "Live Capture" }).click();
  const gaps = await page.evaluate(async () => {
    const gaps: number[] = [];
    let last = performance.now();
    const end = last + 8000;
    while (performance.now() < end) {
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      gaps.push(now - last);
      last = now;
    }
    return gaps;
  });
  const live = await cdp.send("Profiler.stop");
  writeFileSync("/tmp/psnap-work/live.cpuprofile", JSON.stringify(live.profile));
  console.log("longest", Math.max(...gaps).toFixed(1), "over100", gaps.filter((g) => g > 100).length, "frames", gaps.length);
});
