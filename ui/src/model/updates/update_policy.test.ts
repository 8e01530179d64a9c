import { describe, expect, it } from "vitest";
import {
  checkEpochOf,
  decideAutoCheck,
  downloadFraction,
  epochSeconds,
  formatDownloadProgress,
  kAutoCheckBusyRetryMs,
  kAutoCheckIntervalMs,
  offlineVerifiedText,
  withNewerCheckTime,
} from "./update_policy.ts";
import type { AutoCheckDecision, AutoCheckInput, UpdatePolicy } from "./update_policy.ts";

const kNow = Date.UTC(2025, 5, 1, 12, 0, 0);
const kNowSec = BigInt(kNow / 1000);
const kHour = 3600n;
const kMaxU64 = 18446744073709551615n;

describe("decideAutoCheck", () => {
  it.each<[string, Partial<AutoCheckInput>, AutoCheckDecision]>([
    ["manual never checks", { mode: "manual", lastCheckEpoch: null }, { kind: "never" }],
    ["off never checks", { mode: "off", lastCheckEpoch: 0n }, { kind: "never" }],
    ["auto without a stored check checks at once", { lastCheckEpoch: null }, { kind: "check" }],
    ["auto 25 h after the last check", { lastCheckEpoch: kNowSec - 25n * kHour }, { kind: "check" }],
    ["auto exactly 24 h after", { lastCheckEpoch: kNowSec - 24n * kHour }, { kind: "check" }],
    [
      "auto 23 h after waits the last hour",
      { lastCheckEpoch: kNowSec - 23n * kHour },
      { kind: "wait", delayMs: 3600 * 1000 },
    ],
    ["auto just checked waits a day", { lastCheckEpoch: kNowSec }, { kind: "wait", delayMs: kAutoCheckIntervalMs }],
    [
      "due while busy retries soon",
      { lastCheckEpoch: null, idle: false },
      { kind: "wait", delayMs: kAutoCheckBusyRetryMs },
    ],
    [
      "not due while busy waits for due time",
      { lastCheckEpoch: kNowSec - 1n * kHour, idle: false },
      { kind: "wait", delayMs: 23 * 3600 * 1000 },
    ],
    ["stored time in the future counts as due", { lastCheckEpoch: kNowSec + 10n * kHour }, { kind: "check" }],
    ["a stored time beyond 2^53 counts as due", { lastCheckEpoch: kMaxU64 }, { kind: "check" }],
  ])("%s", (_name, input, decision) => {
    expect(decideAutoCheck({ mode: "auto", lastCheckEpoch: null, nowMs: kNow, idle: true, ...input })).toEqual(
      decision,
    );
  });

  it("stores whole seconds", () => {
    expect(epochSeconds(kNow + 999)).toBe(kNowSec);
  });
});

describe("last check time", () => {
  it.each<[string, unknown, bigint | null | undefined]>([
    ["absent", undefined, null],
    ["null", null, null],
    ["a number up to 2^53", 1_700_000_000, 1_700_000_000n],
    ["the largest u64 as the bridge reads it", kMaxU64, kMaxU64],
    ["2^53 + 1 as the bridge reads it", 9007199254740993n, 9007199254740993n],
    ["beyond u64", kMaxU64 + 1n, undefined],
    ["negative", -1, undefined],
    ["a negative BigInt", -1n, undefined],
    ["a fraction", 1.5, undefined],
    ["a double that lost its digits", 2 ** 60, undefined],
    ["a string", "5", undefined],
  ])("%s", (_name, value, want) => {
    expect(checkEpochOf(value)).toBe(want);
  });

  const policy = (last: bigint | null): UpdatePolicy => ({
    mode: "auto",
    channel: "beta",
    custom_endpoint: null,
    last_check_epoch: last,
  });
  it.each<[string, bigint | null, bigint | null, bigint | null]>([
    ["the read time when newer", 20n, 10n, 20n],
    ["the time in memory when newer", 10n, 20n, 20n],
    ["the time in memory when none is stored", null, 20n, 20n],
    ["the read time when none is in memory", 10n, null, 10n],
    ["exact beyond 2^53", kMaxU64 - 1n, kMaxU64, kMaxU64],
  ])("a policy read keeps %s", (_name, read, shown, want) => {
    expect(withNewerCheckTime(policy(read), { ...policy(shown), channel: "other" })).toEqual(policy(want));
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
