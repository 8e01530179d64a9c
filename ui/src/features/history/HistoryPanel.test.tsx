import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import type { ParsedDump } from "../../model/formats/records.ts";
import {
  createDemoSession,
  createEmptySession,
  keepCurrentRun,
  pinBaseline,
  setCurrentSnapshot,
} from "../../model/session/session_store.ts";
import type { SessionStore } from "../../model/session/session_store.ts";
import { decodedStream, record, snapshot } from "../../model/testing/records.ts";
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

/** The opening tag of the button whose text or accessible name is `label`. */
function button(html: string, label: string): string {
  const tags = [...html.matchAll(/<button[^>]*>([^<]*)<\/button>/g)];
  const found = tags.find((m) => m[1] === label || m[0].includes(`aria-label="${label}"`));
  if (!found) throw new Error(`no button ${label}`);
  return found[0];
}

const isDisabled = (tag: string): boolean => / disabled=""/.test(tag);

describe("HistoryPanel", () => {
  it("shows the empty state with keep disabled until there is a real snapshot", () => {
    const html = render(createEmptySession());
    expect(html).toContain("Snapshot History (0/20)");
    expect(html).toContain("No runs kept yet");
    expect(isDisabled(button(html, "Keep current run"))).toBe(true);
    expect(isDisabled(button(html, "Clear history"))).toBe(true);
  });

  it.each([
    {
      name: "a fresh capture",
      session: () => setCurrentSnapshot(createEmptySession(), snap(), "HARDWARE", "c"),
      disabled: false,
      keepEnabled: true,
    },
    {
      name: "an already kept capture",
      session: () => keep(setCurrentSnapshot(createEmptySession(), snap(), "HARDWARE", "c")),
      disabled: false,
      keepEnabled: false,
    },
    {
      name: "the demo",
      session: () => createDemoSession({ snapshot: snap(), baseline: snap(), stream: decodedStream() }),
      disabled: false,
      keepEnabled: false,
    },
    {
      name: "a disabled panel",
      session: () => setCurrentSnapshot(createEmptySession(), snap(), "HARDWARE", "c"),
      disabled: true,
      keepEnabled: false,
    },
  ])("keep button with $name", ({ session, disabled, keepEnabled }) => {
    expect(isDisabled(button(render(session(), disabled), "Keep current run"))).toBe(!keepEnabled);
  });

  it("marks the current and baseline runs and a failed CRC", () => {
    let s = keep(setCurrentSnapshot(createEmptySession(), snap(false), "FILE", "first.bin"));
    s = pinBaseline(s);
    s = keep(setCurrentSnapshot(s, snap(), "HARDWARE", "Hardware capture"));
    const html = render(s);
    expect(html).toContain("Run 1 · FILE");
    expect(html).toContain("Run 2 · HARDWARE");
    expect(html.match(/CRC FAILED/g)).toHaveLength(1);
    expect(button(html, "Current")).toContain('aria-pressed="true"');
    expect(button(html, "Baseline")).toContain('aria-pressed="true"');
    expect(html).toContain(`2 records · ${(168_000_000).toLocaleString()} Hz`);
    expect(button(html, "Remove run 1 from history")).toContain(
      'title="Remove from history only; loaded current and baseline remain."',
    );
  });

  it("groups the record count of a run by the locale", () => {
    const big = snapshot(
      Array.from({ length: 12_345 }, () => record()),
      { sessionId: 2 },
    );
    const html = render(keep(setCurrentSnapshot(createEmptySession(), big, "FILE", "big.bin")));
    expect(html).toContain(`${(12_345).toLocaleString()} records · ${(168_000_000).toLocaleString()} Hz`);
  });

  it("disables every control and says so while acquisition runs", () => {
    const s = keep(setCurrentSnapshot(createEmptySession(), snap(), "FILE", "a"));
    const html = render(s, true);
    expect(html).toContain(" Stop acquisition before changing history.");
    for (const label of ["Current", "Use as baseline", "Remove run 1 from history", "Clear history"]) {
      expect(isDisabled(button(html, label))).toBe(true);
    }
    expect(html).toMatch(/<input[^>]*aria-label="Run 1 label"[^>]*disabled=""/);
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
