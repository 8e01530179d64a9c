// The panel's texts for a given session. Its controls are exercised by clicking them in the page
// (e2e/history.spec.ts): keep, view, baseline, rename, remove, auto-retain, clear and the lock.

import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import type { ParsedDump } from "../../model/formats/records.ts";
import {
  createEmptySession,
  keepCurrentRun,
  pinBaseline,
  setCurrentSnapshot,
} from "../../model/session/session_store.ts";
import type { SessionStore } from "../../model/session/session_store.ts";
import { record, snapshot } from "../../model/testing/records.ts";
import { HistoryPanel } from "./HistoryPanel.tsx";

const noop = () => undefined;
const actions = {
  onSelect: noop,
  onRename: noop,
  onRemove: noop,
  onKeep: noop,
  onAutoRetainChange: noop,
  onClear: noop,
};

const snap = (crcValid = true): ParsedDump => snapshot([record(), record()], { sessionId: 1 }, crcValid);

function keep(s: SessionStore): SessionStore {
  const r = keepCurrentRun(s);
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

function render(session: SessionStore, disabled = false): string {
  return renderToStaticMarkup(<HistoryPanel session={session} disabled={disabled} {...actions} />);
}

describe("HistoryPanel", () => {
  it("shows the empty state", () => {
    const html = render(createEmptySession());
    expect(html).toContain("Snapshot History (0/20)");
    expect(html).toContain("No runs kept yet");
  });

  it("names each run by number and source and marks a failed CRC", () => {
    let s = keep(setCurrentSnapshot(createEmptySession(), snap(false), "FILE", "first.bin"));
    s = pinBaseline(s);
    s = keep(setCurrentSnapshot(s, snap(), "HARDWARE", "Hardware capture"));
    const html = render(s);
    expect(html).toContain("Run 1 · FILE");
    expect(html).toContain("Run 2 · HARDWARE");
    expect(html.match(/CRC FAILED/g)).toHaveLength(1);
    expect(html).toContain(`2 records · ${(168_000_000).toLocaleString()} Hz`);
  });

  it("groups the record count of a run by the locale", () => {
    const big = snapshot(
      Array.from({ length: 12_345 }, () => record()),
      { sessionId: 2 },
    );
    const html = render(keep(setCurrentSnapshot(createEmptySession(), big, "FILE", "big.bin")));
    expect(html).toContain(`${(12_345).toLocaleString()} records · ${(168_000_000).toLocaleString()} Hz`);
  });

  it("says why the controls are locked while acquisition runs", () => {
    const s = keep(setCurrentSnapshot(createEmptySession(), snap(), "FILE", "a"));
    expect(render(s, true)).toContain(" Stop acquisition before changing history.");
    expect(render(s, false)).not.toContain("Stop acquisition");
  });

  it("explains the retention mode", () => {
    expect(render({ ...createEmptySession(), autoRetain: true })).toContain(
      "Auto-retain is on: the oldest run rolls off after 20 runs.",
    );
    expect(render(createEmptySession())).toContain(
      "Manual retention: captures are not kept unless you choose Keep current run.",
    );
  });
});
