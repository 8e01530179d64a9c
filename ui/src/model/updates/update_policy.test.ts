import { describe, expect, it } from "vitest";
import {
  decideAutoCheck,
  downloadFraction,
  epochSeconds,
  formatDownloadProgress,
  kAutoCheckBusyRetryMs,
  kAutoCheckIntervalMs,
  offlineVerifiedText,
} from "./update_policy.ts";
import type { AutoCheckDecision, AutoCheckInput } from "./update_policy.ts";

const kNow = Date.UTC(2025, 5, 1, 12, 0, 0);
const kNowSec = kNow / 1000;
const kHour = 3600;

describe("decideAutoCheck", () => {
  it.each<[string, Partial<AutoCheckInput>, AutoCheckDecision]>([
    ["manual never checks", { mode: "manual", lastCheckEpoch: null }, { kind: "never" }],
    ["off never checks", { mode: "off", lastCheckEpoch: 0 }, { kind: "never" }],
    ["auto without a stored check checks at once", { lastCheckEpoch: null }, { kind: "check" }],
    ["auto 25 h after the last check", { lastCheckEpoch: kNowSec - 25 * kHour }, { kind: "check" }],
    ["auto exactly 24 h after", { lastCheckEpoch: kNowSec - 24 * kHour }, { kind: "check" }],
    [
      "auto 23 h after waits the last hour",
      { lastCheckEpoch: kNowSec - 23 * kHour },
      { kind: "wait", delayMs: kHour * 1000 },
    ],
    ["auto just checked waits a day", { lastCheckEpoch: kNowSec }, { kind: "wait", delayMs: kAutoCheckIntervalMs }],
    [
      "due while busy retries soon",
      { lastCheckEpoch: null, idle: false },
      { kind: "wait", delayMs: kAutoCheckBusyRetryMs },
    ],
    [
      "not due while busy waits for due time",
      { lastCheckEpoch: kNowSec - 1 * kHour, idle: false },
      { kind: "wait", delayMs: 23 * kHour * 1000 },
    ],
    ["stored time in the future counts as due", { lastCheckEpoch: kNowSec + 10 * kHour }, { kind: "check" }],
  ])("%s", (_name, input, decision) => {
    expect(decideAutoCheck({ mode: "auto", lastCheckEpoch: null, nowMs: kNow, idle: true, ...input })).toEqual(
      decision,
    );
  });

  it("stores whole seconds", () => {
    expect(epochSeconds(kNow + 999)).toBe(kNowSec);
  });
});

describe("update texts", () => {
  it.each([
    [10_485_760, 10_485_760, "10.0 / 10.0 MB", 1],
    [524_288, 0, "0.5 / 0.0 MB", 0],
    [2_000, 1_000, "0.0 / 0.0 MB", 1],
    [0, 1_048_576, "0.0 / 1.0 MB", 0],
  ])("%i of %i bytes", (downloaded, total, text, fraction) => {
    expect(formatDownloadProgress(downloaded, total)).toBe(text);
    expect(downloadFraction(downloaded, total)).toBe(fraction);
  });

  it("gives the installer size in MB with two decimals", () => {
    expect(offlineVerifiedText(3_250_585)).toBe("Signature verified: 3.10 MB installer payload is authentic.");
  });
});
