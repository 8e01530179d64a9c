import { describe, expect, it } from "vitest";

import { initialUpdatesState } from "../../model/updates/update_policy.ts";
import type { UpdatesState } from "../../model/updates/update_policy.ts";
import { downloadBar, offeredRelease } from "./selectors.ts";

const kMiB = 1024 * 1024;
const info = { version: "1.0.1", body: null, date: null };
const state = (fields: Partial<UpdatesState>): UpdatesState => ({ ...initialUpdatesState(), ...fields });

describe("the offered release", () => {
  it.each([
    ["found and not installed", state({ info }), info],
    ["installed: the restart replaces it", state({ info, installed: true }), null],
    ["none found", state({}), null],
  ] as const)("%s", (_name, u, expected) => {
    expect(offeredRelease(u)).toBe(expected);
  });
});

describe("the download's bar", () => {
  it.each([
    ["halfway", 2 * kMiB, 4 * kMiB, { text: "2.0 / 4.0 MB", percent: 50, width: "50%" }],
    ["a third: the width keeps the fraction", kMiB, 3 * kMiB, { text: "1.0 / 3.0 MB", percent: 33 }],
    ["an unknown total stays empty", kMiB, 0, { text: "1.0 / 0.0 MB", percent: 0, width: "0%" }],
    ["more than announced stays full", 5 * kMiB, 4 * kMiB, { percent: 100, width: "100%" }],
  ] as const)("%s", (_name, downloaded, total, expected) => {
    expect(downloadBar(state({ downloading: true, progress: { downloaded, total } }))).toMatchObject(expected);
  });

  it.each([
    ["no download", state({ progress: { downloaded: 1, total: 2 } })],
    ["a download before its first progress", state({ downloading: true })],
  ])("is absent with %s", (_name, u) => {
    expect(downloadBar(u)).toBeNull();
  });
});
