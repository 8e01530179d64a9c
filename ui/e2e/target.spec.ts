// The Target menu and the capture flow against a stand-in for the desktop shell's bridge (an init
// script defines window.__CELQOR__ before the page loads), plus the browser-preview form of the menu.

import { buildDump } from "../src/model/testing/bytes.ts";
import { parseDumpFallback } from "../src/model/formats/prof_bin/reader.ts";
import { fakeShell } from "./fake_shell.ts";
import { expect, kOrigin, seriousAxeFindings, test } from "./serve.ts";

const packet = buildDump({
  version: 5,
  records: Array.from({ length: 12 }, (_, i) => ({
    fn: 0x08000100 + i * 0x40,
    caller: i === 0 ? 0 : 0x08000104,
    calls: 5 + i,
    total: 1000 * (i + 1),
    min: 10,
    max: 400,
  })),
});
const parsed = parseDumpFallback(packet);

const ports = [
  { name: "/dev/ttyS0", label: "/dev/ttyS0" },
  {
    name: "/dev/ttyACM0",
    label: "/dev/ttyACM0 [ST-LINK] - STM32 STLink",
    probeType: "ST-LINK",
    vid: 0x0483,
    pid: 0x374b,
    serialNumber: "0669FF",
    manufacturer: "STMicroelectronics",
    product: "STM32 STLink",
  },
];

const status = "Profiler Status:\r\nEnabled: YES\r\nFrequency: 168000000 Hz\r\n";

test("desktop: list ports, connect over serial, capture, query status", async ({ page, errors }) => {
  await fakeShell(page, { ports, reply: [...packet], parsed: parsed.ok ? parsed.value : null, status });
  await page.goto(`${kOrigin}/`);
  const menu = page.getByRole("button", { name: /^Target: Disconnected/ });
  await menu.click();
  const group = page.getByRole("group", { name: "Target connection" });
  await expect(group.getByLabel("Transport")).toHaveValue("UART_SERIAL");
  await expect(group.getByLabel("Serial port", { exact: true })).toHaveValue("/dev/ttyACM0");
  await expect(page.getByTestId("detected-probe-hint")).toHaveText("Auto-detected ST-LINK (0483:374B) · SN 0669FF");
  await expect(group.getByLabel("Baud rate · 8N1")).toHaveValue("115200");
  await group.getByRole("button", { name: "Connect COM" }).click();
  await expect(page.getByText("Connected to target on /dev/ttyACM0 (115200 8N1). Ready to capture.")).toBeVisible();
  await expect(page.getByRole("button", { name: "Target: /dev/ttyACM0" })).toBeVisible();

  await page.getByRole("button", { name: "Capture", exact: true }).click();
  await expect(
    page.getByText(`Captured ${packet.length} bytes from hardware: PROF-BIN v5, 12 records. CRC-32 VALID.`),
  ).toBeVisible();
  await expect(page.getByLabel("Current snapshot")).toContainText("Snapshot: Hardware capture");

  await page.getByRole("button", { name: "Target: /dev/ttyACM0" }).click();
  await page.getByRole("button", { name: "Query Status" }).click();
  await expect(page.getByText(/^Target status: Enabled YES; 168\.0 MHz/)).toBeVisible();
  const log = await page.evaluate(() => (window as unknown as { __celqorLog: string[] }).__celqorLog);
  // The target's commands, in order (other features may call their own commands at start).
  expect(log.filter((cmd) => /^(serial|tcp|parse)_/.test(cmd))).toEqual([
    "serial_list_ports",
    "serial_connect",
    "serial_capture",
    "parse_dump_bytes",
    "serial_target_command",
  ]);
  expect(errors).toEqual([]);
});

test("desktop: the TCP transports swap their default endpoints and check the endpoint", async ({ page, errors }) => {
  await fakeShell(page, { ports: [], reply: [], parsed: null, status });
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: /^Target: / }).click();
  const group = page.getByRole("group", { name: "Target connection" });
  await expect(
    group.getByText("No serial ports are listed. Attach your target and use Refresh serial ports."),
  ).toBeVisible();
  await expect(group.getByRole("button", { name: "Connect COM" })).toBeDisabled();
  await group.getByLabel("Transport").selectOption("SEGGER_RTT");
  await expect(group.getByLabel("Target endpoint")).toHaveValue("127.0.0.1:19021");
  await group.getByLabel("Transport").selectOption("TCP_SOCKET");
  await expect(group.getByLabel("Target endpoint")).toHaveValue("127.0.0.1:4567");
  await group.getByLabel("Target endpoint").fill("my host:4567");
  await group.getByRole("button", { name: "Connect TCP" }).click();
  await expect(page.getByRole("alert", { name: "Target connection failed" })).toContainText(
    'Invalid TCP host in "my host:4567".',
  );
  expect(errors).toEqual([]);
});

test("browser preview: the menu explains and every connect control is disabled", async ({ page, errors }) => {
  await page.goto(`${kOrigin}/`);
  await page.getByRole("button", { name: /^Target: Disconnected/ }).click();
  const group = page.getByRole("group", { name: "Target connection" });
  await expect(group).toContainText(
    "Target connections require the desktop app. You can open captures or explore the demo here.",
  );
  await expect(group.getByRole("button", { name: "Connect COM" })).toBeDisabled();
  await expect(group.getByRole("button", { name: "Refresh serial ports" })).toBeDisabled();
  await expect(group.getByLabel("Transport").locator("option[value=USB_CDC]")).toBeDisabled();
  expect(errors).toEqual([]);
});

for (const theme of ["dark", "light"] as const) {
  for (const [width, height] of [
    [1480, 920],
    [1100, 720],
  ] as const) {
    test(`Target menu ${theme} ${width}x${height}: connected serial target; axe finds nothing serious`, async ({
      page,
      errors,
    }, info) => {
      await page.addInitScript((t) => window.localStorage.setItem("profiler_theme", t), theme);
      await page.setViewportSize({ width, height });
      await fakeShell(page, { ports, reply: [...packet], parsed: parsed.ok ? parsed.value : null, status });
      await page.goto(`${kOrigin}/`);
      await page.getByRole("button", { name: /^Target: / }).click();
      await expect(page.getByTestId("detected-probe-hint")).toBeVisible();
      await page.screenshot({ path: info.outputPath(`target-${theme}-${width}x${height}-serial.png`) });
      await page.getByRole("button", { name: "Connect COM" }).click();
      await page.getByRole("button", { name: "Target: /dev/ttyACM0" }).click();
      await expect(page.getByRole("button", { name: "Reset Hardware Counters…" })).toBeVisible();
      const popover = page.locator("#toolbar-target");
      const box = await popover.boundingBox();
      expect(box && box.x >= 0 && box.x + box.width <= width && box.y + box.height <= height).toBe(true);
      await page.screenshot({ path: info.outputPath(`target-${theme}-${width}x${height}-connected.png`) });
      expect(await seriousAxeFindings(page, "#toolbar-target")).toEqual([]);
      expect(errors).toEqual([]);
    });
  }
}
