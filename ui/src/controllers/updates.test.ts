import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { FakeHandler } from "../bridge/fake.ts";
import type { Channel } from "../bridge/types.ts";
import type { UpdatePolicy } from "../model/updates/update_policy.ts";
import { testContext } from "./test_support.ts";
import type { TestContext } from "./test_support.ts";
import {
  checkForUpdates,
  chooseUpdateMode,
  downloadAndInstall,
  openUpdatesDialog,
  setOfflinePaths,
  startAutoUpdateCheck,
  verifyOfflineBundle,
} from "./updates.ts";

const manual: UpdatePolicy = { mode: "manual", channel: "stable", custom_endpoint: null, last_check_epoch: null };
const release = { id: 1, version: "1.0.1", currentVersion: "1.0.0", date: "2025-06-01", body: "<b>fixes</b>" };

/** A desktop context whose policy file lives in `stored`. */
function desktop(
  handlers: Record<string, FakeHandler> = {},
  policy: UpdatePolicy = manual,
): TestContext & { stored: UpdatePolicy } {
  const box = { stored: policy };
  const ctx = testContext(
    {
      updates_get_policy: () => ({ ...box.stored }),
      updates_set_policy: (args) => {
        box.stored = (args as { policy: UpdatePolicy }).policy;
        return box.stored;
      },
      ...handlers,
    },
    { desktop: true },
  );
  return Object.defineProperty(ctx, "stored", { get: () => box.stored }) as TestContext & { stored: UpdatePolicy };
}

const calls = (ctx: TestContext, cmd: string): number => ctx.bridge.calls.filter((c) => c.cmd === cmd).length;

describe("in a browser", () => {
  it("refuses checks and offline verification, and mode cards change only the shown policy", async () => {
    const ctx = testContext();
    await openUpdatesDialog(ctx);
    await checkForUpdates(ctx);
    expect(ctx.state().updates.error).toBe("Updates are only available in the native desktop application.");
    setOfflinePaths(ctx, { installerPath: "/a", sigPath: "/a.sig" });
    await verifyOfflineBundle(ctx);
    expect(ctx.state().updates.offlineError).toBe(
      "Offline bundle verification requires the native desktop application.",
    );
    await chooseUpdateMode(ctx, "auto");
    expect(ctx.state().updates.policy.mode).toBe("auto");
    expect(ctx.bridge.calls).toEqual([]);
  });
});

describe("check", () => {
  it.each<[string, Record<string, FakeHandler>, UpdatePolicy, boolean, Partial<{ error: string; status: string }>]>([
    ["up to date", { updater_check: () => null }, manual, false, { status: "Celqor is currently up to date." }],
    [
      "a failing check",
      {
        updater_check: () => {
          throw "network unreachable";
        },
      },
      manual,
      false,
      { error: "network unreachable" },
    ],
    [
      "mode off (set elsewhere)",
      { updater_check: () => null },
      { ...manual, mode: "off" },
      false,
      { error: "Updates are disabled by system/enterprise policy." },
    ],
    [
      "live capture",
      { updater_check: () => null },
      manual,
      true,
      { error: "Cannot check or apply updates during an active acquisition or capture session." },
    ],
  ])("%s", async (_name, handlers, policy, live, expected) => {
    const ctx = desktop(handlers, policy);
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, live } }));
    await checkForUpdates(ctx);
    expect(ctx.state().updates).toMatchObject({ checking: false, info: null, status: null, error: null, ...expected });
  });

  it("shows a found release as plain data and marks it", async () => {
    const ctx = desktop({ updater_check: () => release });
    await checkForUpdates(ctx);
    expect(ctx.state().updates).toMatchObject({
      info: { version: "1.0.1", body: "<b>fixes</b>", date: "2025-06-01" },
      status: "New version v1.0.1 is available!",
      available: "1.0.1",
    });
  });
});

describe("download and install", () => {
  function installing(events: unknown[]): TestContext & { stored: UpdatePolicy } {
    return desktop({
      updater_check: () => release,
      updater_download_and_install: (args, fake) => {
        const { update, onEvent } = args as { update: { id: number }; onEvent: Channel };
        expect(update.id).toBe(1);
        for (const e of events) fake.post(onEvent.id, e);
        return null;
      },
    });
  }

  it("reports progress to the last chunk and then the installed state", async () => {
    const ctx = installing([
      { event: "Started", data: { contentLength: 10_485_760 } },
      { event: "Progress", data: { chunkLength: 4_194_304 } },
      { event: "Progress", data: { chunkLength: 6_291_456 } },
      { event: "Finished" },
    ]);
    const seen: unknown[] = [];
    ctx.store.subscribe(() => seen.push(ctx.state().updates.progress));
    await checkForUpdates(ctx);
    await downloadAndInstall(ctx);
    expect(seen).toContainEqual({ downloaded: 10_485_760, total: 10_485_760 });
    expect(ctx.state().updates).toMatchObject({
      downloading: false,
      installed: true,
      available: null,
      status: "Update downloaded and verified. Restart to apply.",
    });
  });

  it("keeps the total at 0 without a content length", async () => {
    const ctx = installing([
      { event: "Started", data: { contentLength: null } },
      { event: "Progress", data: { chunkLength: 100 } },
    ]);
    await checkForUpdates(ctx);
    await downloadAndInstall(ctx);
    expect(ctx.state().updates.progress).toEqual({ downloaded: 100, total: 0 });
  });

  it("refuses without a found update", async () => {
    const ctx = desktop();
    await downloadAndInstall(ctx);
    expect(ctx.state().updates).toMatchObject({ downloading: false, error: "No active update available to download." });
    expect(calls(ctx, "updater_download_and_install")).toBe(0);
  });
});

describe("mode cards", () => {
  it("store the whole policy read from the back end with the new mode", async () => {
    const ctx = desktop({}, { ...manual, custom_endpoint: "https://mirror", last_check_epoch: 5n });
    await openUpdatesDialog(ctx);
    await chooseUpdateMode(ctx, "off");
    expect(ctx.stored).toEqual({
      mode: "off",
      channel: "stable",
      custom_endpoint: "https://mirror",
      last_check_epoch: 5n,
    });
  });

  it("carry a stored time beyond 2^53 and the stored channel through a read, a check and a mode change", async () => {
    const stored: UpdatePolicy = {
      mode: "manual",
      channel: "beta-ring",
      custom_endpoint: null,
      last_check_epoch: 18446744073709551615n,
    };
    const ctx = desktop({ updater_check: () => null }, stored);
    await openUpdatesDialog(ctx);
    expect(ctx.state().updates.policy).toEqual(stored);
    await checkForUpdates(ctx);
    expect(ctx.state().updates).toMatchObject({ error: null, status: "Celqor is currently up to date." });
    await chooseUpdateMode(ctx, "off");
    expect(ctx.stored).toEqual({ ...stored, mode: "off" });
    const policyCalls = ctx.bridge.calls.filter((c) => c.cmd.startsWith("updates_"));
    expect(policyCalls.map((c) => [c.cmd, c.options])).toEqual([
      ["updates_get_policy", { exactIntegers: true }],
      ["updates_get_policy", { exactIntegers: true }],
      ["updates_set_policy", { exactIntegers: true }],
    ]);
  });

  it("show the mode really stored when saving fails", async () => {
    const ctx = desktop({
      updates_set_policy: () => {
        throw "Permission denied (os error 13)";
      },
    });
    await openUpdatesDialog(ctx);
    await chooseUpdateMode(ctx, "auto");
    expect(ctx.state().updates.policy.mode).toBe("manual");
    expect(ctx.state().updates.error).toBe("Permission denied (os error 13)");
  });
});

describe("offline bundle", () => {
  it.each([
    [
      "both paths",
      "/i.exe",
      "/i.exe.sig",
      { offlineResult: "Signature verified: 3.10 MB installer payload is authentic.", offlineError: null },
      1,
    ],
    [
      "an empty signature path",
      "/i.exe",
      "",
      { offlineResult: null, offlineError: "Please specify both the installer file path and the .sig signature path." },
      0,
    ],
  ])("with %s", async (_name, installerPath, sigPath, expected, backEndCalls) => {
    const ctx = desktop({
      updates_verify_offline_bundle: (args) => {
        expect(args).toEqual({ installerPath, sigPath, expectedPubkeyStr: null });
        return {
          valid: true,
          installer_bytes: 3_250_585,
          message: "Offline update bundle signature verified successfully.",
        };
      },
    });
    setOfflinePaths(ctx, { installerPath, sigPath });
    await verifyOfflineBundle(ctx);
    expect(ctx.state().updates).toMatchObject(expected);
    expect(calls(ctx, "updates_verify_offline_bundle")).toBe(backEndCalls);
  });

  it("shows the back end's text unchanged", async () => {
    const text = "Minisign signature verification failed: The signature verification failed";
    const ctx = desktop({
      updates_verify_offline_bundle: () => {
        throw text;
      },
    });
    setOfflinePaths(ctx, { installerPath: "/i", sigPath: "/s" });
    await verifyOfflineBundle(ctx);
    expect(ctx.state().updates.offlineError).toBe(text);
  });
});

describe("automatic check", () => {
  const kDay = 24 * 3600 * 1000;
  const kStart = Date.UTC(2025, 0, 1);

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(kStart);
  });
  afterEach(() => vi.useRealTimers());

  it("checks at start when due, stores the time, and again only after 24 h", async () => {
    const ctx = desktop({ updater_check: () => null }, { ...manual, mode: "auto" });
    const stop = startAutoUpdateCheck(ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls(ctx, "updater_check")).toBe(1);
    expect(ctx.stored.last_check_epoch).toBe(BigInt(kStart / 1000));
    await vi.advanceTimersByTimeAsync(kDay - 1000);
    expect(calls(ctx, "updater_check")).toBe(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls(ctx, "updater_check")).toBe(2);
    stop();
  });

  it("waits for the stored last check to be 24 h old", async () => {
    const ctx = desktop(
      { updater_check: () => null },
      { ...manual, mode: "auto", last_check_epoch: BigInt(kStart / 1000 - 3600) },
    );
    const stop = startAutoUpdateCheck(ctx);
    await vi.advanceTimersByTimeAsync(kDay - 3600 * 1000 - 1);
    expect(calls(ctx, "updater_check")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls(ctx, "updater_check")).toBe(1);
    stop();
  });

  it("checks only while idle", async () => {
    const ctx = desktop({ updater_check: () => null }, { ...manual, mode: "auto" });
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, live: true } }));
    const stop = startAutoUpdateCheck(ctx);
    await vi.advanceTimersByTimeAsync(5 * 60 * 1000);
    expect(calls(ctx, "updater_check")).toBe(0);
    ctx.store.setState((s) => ({ ...s, target: { ...s.target, live: false } }));
    await vi.advanceTimersByTimeAsync(60 * 1000);
    expect(calls(ctx, "updater_check")).toBe(1);
    stop();
  });

  it.each(["manual", "off"] as const)("never checks in mode %s", async (mode) => {
    const ctx = desktop({ updater_check: () => null }, { ...manual, mode });
    const stop = startAutoUpdateCheck(ctx);
    await vi.advanceTimersByTimeAsync(3 * kDay);
    expect(calls(ctx, "updater_check")).toBe(0);
    stop();
  });

  it("marks a found update and never downloads it", async () => {
    const ctx = desktop(
      { updater_check: () => release, updater_download_and_install: () => null },
      { ...manual, mode: "auto" },
    );
    const stop = startAutoUpdateCheck(ctx);
    await vi.advanceTimersByTimeAsync(2 * kDay);
    expect(ctx.state().updates.available).toBe("1.0.1");
    expect(ctx.state().updates.info?.version).toBe("1.0.1");
    expect(calls(ctx, "updater_download_and_install")).toBe(0);
    stop();
  });

  // A policy file that cannot be written keeps the older time; reading it again must not undo the
  // check that just ran, or every opening of the dialog would start another one.
  it.each<[string, (ctx: TestContext) => Promise<void>]>([
    ["opening the dialog", (ctx) => openUpdatesDialog(ctx)],
    ["a mode card whose store fails", (ctx) => chooseUpdateMode(ctx, "auto")],
  ])("keeps the time of a check it could not store after %s", async (_name, reread) => {
    const ctx = desktop(
      {
        updater_check: () => null,
        updates_set_policy: () => {
          throw "Permission denied (os error 13)";
        },
      },
      { ...manual, mode: "auto", last_check_epoch: BigInt(kStart / 1000) - 25n * 3600n },
    );
    const stop = startAutoUpdateCheck(ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls(ctx, "updater_check")).toBe(1);
    await reread(ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls(ctx, "updater_check")).toBe(1);
    expect(ctx.state().updates.policy.last_check_epoch).toBe(BigInt(kStart / 1000));
    stop();
  });

  it("starts checking when the user picks mode auto", async () => {
    const ctx = desktop({ updater_check: () => null });
    const stop = startAutoUpdateCheck(ctx);
    await vi.advanceTimersByTimeAsync(kDay);
    expect(calls(ctx, "updater_check")).toBe(0);
    await chooseUpdateMode(ctx, "auto");
    await vi.advanceTimersByTimeAsync(0);
    expect(calls(ctx, "updater_check")).toBe(1);
    stop();
  });
});
