import { describe, expect, it } from "vitest";

import { createActionRegistry } from "../../core/actions.ts";
import { createFakeServices } from "../../core/services.ts";
import { initialState } from "../../core/state.ts";
import type { AppState } from "../../core/state.ts";
import { createStore } from "../../core/store.ts";
import type { DecodedStream, ParsedDump } from "../../model/formats/records.ts";
import { decodedStream, kDistinctCounters, record, snapshot } from "../../model/testing/records.ts";
import { exportActions } from "./actions.ts";

const kStream = decodedStream();

function stateWith(current: ParsedDump | null, stream: DecodedStream | null): AppState {
  const s0 = initialState();
  return { ...s0, session: { ...s0.session, currentDump: current, streamData: stream } };
}

function reasons(current: ParsedDump | null, stream: DecodedStream | null) {
  const s = stateWith(current, stream);
  return Object.fromEntries(
    exportActions.filter((a) => a.paletteRank !== undefined).map((a) => [a.id, a.disabledReason(s)]),
  );
}

describe("export actions", () => {
  it.each([
    [
      "no snapshot",
      null,
      null,
      {
        csv: "Load or capture a snapshot first",
        json: "Load or capture a snapshot first",
        perfetto: "Load or capture a snapshot first",
      },
    ],
    [
      "a snapshot, no stream",
      snapshot([record()], kDistinctCounters),
      null,
      { csv: null, json: null, perfetto: "Load a timeline stream first" },
    ],
    [
      "a snapshot and a stream",
      snapshot([record()], kDistinctCounters),
      kStream,
      { csv: null, json: null, perfetto: null },
    ],
    [
      "a version 2 snapshot",
      snapshot([record()], { ...kDistinctCounters, version: 2 }),
      kStream,
      {
        csv: null,
        json: "Telemetry schema v1 covers PROF-BIN versions 3 to 5; this snapshot is version 2.",
        perfetto: null,
      },
    ],
  ])("with %s", (_name, current, stream, want) => {
    const r = reasons(current, stream);
    expect({ csv: r["export-csv"], json: r["export-json"], perfetto: r["export-perfetto"] }).toEqual(want);
    expect(r["export-dialog"]).toBe(current ? null : "Load or capture a snapshot first");
    expect(r["export-bin"]).toBe(current ? null : "Load or capture a snapshot first");
  });

  it("opens the dialog from the top bar in every state: the dialog says itself what is missing", () => {
    const open = exportActions.find((a) => a.id === "export-dialog-open");
    expect(open?.paletteRank).toBeUndefined();
    expect(open?.disabledReason(initialState())).toBeNull();
  });

  it("saves one file per format from the palette's quick exports, each under its default name", async () => {
    const services = createFakeServices();
    const ctx = {
      store: createStore(stateWith(snapshot([record()], { ...kDistinctCounters, sessionId: 0x2a }), kStream)),
      services,
    };
    const actions = createActionRegistry(exportActions);
    const quick = actions.actions
      .filter((a) => a.paletteRank !== undefined && a.id !== "export-dialog")
      .sort((a, b) => (a.paletteRank ?? 0) - (b.paletteRank ?? 0));
    for (const action of quick) expect(await actions.runListed(action.id, ctx)).toBe(true);
    expect(services.downloads.map((d) => [d.name, d.mime])).toEqual([
      ["profiler_capture_2a.bin", "application/octet-stream"],
      ["profiler_2a.csv", "text/csv"],
      ["profiler_2a.telemetry.json", "application/json"],
      ["profiler_2a.md", "text/markdown"],
      ["profiler_2a_audit_report.html", "text/html;charset=utf-8"],
      ["profiler_2a.speedscope.json", "application/json"],
      ["profiler_2a.perfetto.json", "application/json"],
    ]);
  });
});
