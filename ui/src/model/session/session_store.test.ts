import { describe, expect, it } from "vitest";

import type { ParsedDump } from "../formats/records.ts";
import { decodedStream, snapshot } from "../testing/records.ts";
import {
  canKeepCurrentRun,
  clearHistory,
  createDemoSession,
  createEmptySession,
  keepCurrentRun,
  kHistoryFullText,
  kNoRealSnapshotText,
  kNoSnapshotToUpdateText,
  kRunGoneText,
  pinBaseline,
  pinBaselineStatus,
  removeHistoryRun,
  renameHistoryRun,
  replaceCurrentSnapshot,
  selectHistoryRun,
  setAutoRetain,
  setBaseline,
  setCurrentSnapshot,
  setStream,
} from "./session_store.ts";
import type { SessionStore } from "./session_store.ts";

// Snapshots are compared by identity; equal content never counts as the same snapshot.
const snap = (sessionId = 0): ParsedDump => snapshot([], { sessionId });
const stream = decodedStream();
const demo = () => createDemoSession({ snapshot: snap(), baseline: snap(), stream });

function unwrap(result: { ok: true; value: SessionStore } | { ok: false; error: string }): SessionStore {
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

function capture(session: SessionStore, label = "Hardware capture"): SessionStore {
  return setCurrentSnapshot(session, snap(), "HARDWARE", label);
}

describe("keeping runs", () => {
  it("keeps a snapshot once and then disables keeping", () => {
    const s1 = capture(createEmptySession());
    expect(canKeepCurrentRun(s1)).toBe(true);
    const s2 = unwrap(keepCurrentRun(s1));
    const s3 = unwrap(keepCurrentRun(s2));
    expect(s3).toBe(s2);
    expect(s3.history).toHaveLength(1);
    expect(s3.history[0]).toMatchObject({ id: 1, label: "Hardware capture", source: "HARDWARE" });
    expect(canKeepCurrentRun(s3)).toBe(false);
  });

  it.each([
    { name: "demo", session: () => demo(), error: kNoRealSnapshotText },
    { name: "no snapshot", session: () => createEmptySession(), error: kNoRealSnapshotText },
    {
      name: "full history",
      session: () => {
        let s = createEmptySession();
        for (let i = 0; i < 20; i++) s = unwrap(keepCurrentRun(capture(s)));
        return capture(s);
      },
      error: kHistoryFullText,
    },
  ])("refuses: $name", ({ session, error }) => {
    const s = session();
    expect(keepCurrentRun(s)).toEqual({ ok: false, error });
    expect(canKeepCurrentRun(s)).toBe(false);
  });

  it("with auto-retain the 21st capture drops run 1", () => {
    let s = setAutoRetain(createEmptySession(), true);
    for (let i = 0; i < 21; i++) s = capture(s);
    expect(s.history.map((r) => r.id)).toEqual(Array.from({ length: 20 }, (_, i) => i + 2));
    expect(s.history.at(-1)?.dump).toBe(s.currentDump);
  });

  it("turning auto-retain on keeps nothing retroactively", () => {
    const s = setAutoRetain(capture(createEmptySession()), true);
    expect(s.history).toHaveLength(0);
  });

  it("ids keep counting after a clear", () => {
    let s = createEmptySession();
    for (let i = 0; i < 5; i++) s = unwrap(keepCurrentRun(capture(s)));
    s = unwrap(keepCurrentRun(capture(clearHistory(s))));
    expect(s.history.map((r) => r.id)).toEqual([6]);
  });

  it("removing the run of the current snapshot keeps it loaded and allows keeping again", () => {
    const kept = unwrap(keepCurrentRun(capture(createEmptySession())));
    const s = removeHistoryRun(kept, 1);
    expect(s.currentDump).toBe(kept.currentDump);
    expect(s.history).toHaveLength(0);
    expect(canKeepCurrentRun(s)).toBe(true);
  });

  it("renames cut to 80 characters and leave the input untouched", () => {
    const kept = unwrap(keepCurrentRun(capture(createEmptySession())));
    const s = renameHistoryRun(kept, 1, "x".repeat(100));
    expect(s.history[0]?.label).toHaveLength(80);
    expect(kept.history[0]?.label).toBe("Hardware capture");
  });
});

describe("changing snapshots", () => {
  it("selecting as current clears the stream and takes the run's source and label", () => {
    let s = unwrap(keepCurrentRun(setCurrentSnapshot(createEmptySession(), snap(), "FILE", "a.bin")));
    s = setStream(capture(s), stream);
    const selected = unwrap(selectHistoryRun(s, 1, false));
    expect(selected).toMatchObject({ source: "FILE", currentLabel: "a.bin", streamData: null });
    expect(selected.currentDump).toBe(s.history[0]?.dump);
  });

  it("selecting as baseline changes nothing else", () => {
    const s = capture(unwrap(keepCurrentRun(capture(createEmptySession()))));
    const selected = unwrap(selectHistoryRun(s, 1, true));
    expect(selected).toEqual({ ...s, baselineDump: s.history[0]?.dump });
    expect(selectHistoryRun(s, 99, true)).toEqual({ ok: false, error: kRunGoneText });
  });

  it("replacing the current snapshot moves the baseline and history links to the new object", () => {
    let s = createEmptySession();
    s = unwrap(keepCurrentRun(capture(s)));
    s = unwrap(keepCurrentRun(capture(s)));
    s = pinBaseline(unwrap(keepCurrentRun(capture(s))));
    const enriched = snap(9);
    const after = unwrap(replaceCurrentSnapshot(s, enriched));
    expect(after.currentDump).toBe(enriched);
    expect(after.baselineDump).toBe(enriched);
    expect(after.history[2]?.dump).toBe(enriched);
    expect(after.history[0]?.dump).toBe(s.history[0]?.dump);
    expect(replaceCurrentSnapshot(createEmptySession(), enriched)).toEqual({
      ok: false,
      error: kNoSnapshotToUpdateText,
    });
  });

  it.each([
    {
      name: "snapshot import drops the demo baseline",
      run: (s: SessionStore) => capture(s),
      want: { source: "HARDWARE", baselineDump: null },
    },
    {
      name: "stream import drops the demo snapshot and baseline",
      run: (s: SessionStore) => setStream(s, stream),
      want: { source: "FILE", currentDump: null, baselineDump: null },
    },
    {
      name: "baseline import drops the demo snapshot and stream",
      run: (s: SessionStore) => setBaseline(s, snap()),
      want: { source: "FILE", currentDump: null, streamData: null },
    },
  ])("leaving the demo: $name", ({ run, want }) => {
    expect(run(demo())).toMatchObject(want);
  });

  it("a baseline survives a new snapshot outside the demo", () => {
    const base = snap();
    const s = capture(setBaseline(capture(createEmptySession()), base));
    expect(s.baselineDump).toBe(base);
  });

  it("an import without label gets the default label", () => {
    expect(setCurrentSnapshot(createEmptySession(), snap(), "FILE", "").currentLabel).toBe("Imported snapshot");
  });

  it("pin status names the session id in hex", () => {
    expect(pinBaselineStatus(createEmptySession())).toBe("Load or capture a snapshot before pinning a baseline.");
    expect(pinBaselineStatus(setCurrentSnapshot(createEmptySession(), snap(0xbeef), "FILE", "x"))).toBe(
      "Pinned current snapshot (session 0xBEEF) as differential baseline.",
    );
  });
});
