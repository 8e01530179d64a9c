import { describe, expect, it } from "vitest";

import { decodedStream, kDistinctCounters, record, snapshot } from "../../model/testing/records.ts";
import type { DecodedStream, ParsedDump } from "../../model/formats/records.ts";
import { initialState } from "../../core/state.ts";
import { exportActions } from "./actions.ts";

const kStream = decodedStream();

function reasons(current: ParsedDump | null, stream: DecodedStream | null) {
  const s0 = initialState();
  const s = { ...s0, session: { ...s0.session, currentDump: current, streamData: stream } };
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
        trace: "Load or capture a snapshot first",
      },
    ],
    [
      "a snapshot, no stream",
      snapshot([record()], kDistinctCounters),
      null,
      { csv: null, json: null, trace: "Load a timeline stream first" },
    ],
    [
      "a snapshot and a stream",
      snapshot([record()], kDistinctCounters),
      kStream,
      { csv: null, json: null, trace: null },
    ],
    [
      "a version 2 snapshot",
      snapshot([record()], { ...kDistinctCounters, version: 2 }),
      kStream,
      {
        csv: null,
        json: "Telemetry schema v1 covers PROF-BIN versions 3 to 5; this snapshot is version 2.",
        trace: null,
      },
    ],
  ])("with %s", (_name, current, stream, want) => {
    const r = reasons(current, stream);
    expect({ csv: r["export-csv"], json: r["export-json"], trace: r["export-chrome-trace"] }).toEqual(want);
    expect(r["export-dialog"]).toBe(current ? null : "Load or capture a snapshot first");
    expect(r["export-bin"]).toBe(current ? null : "Load or capture a snapshot first");
  });

  it("opens the dialog from the top bar in every state: the dialog says itself what is missing", () => {
    const open = exportActions.find((a) => a.id === "export-dialog-open");
    expect(open?.paletteRank).toBeUndefined();
    expect(open?.disabledReason(initialState())).toBeNull();
  });

  it("offers one quick export per format under the ids the top bar and palette use", () => {
    expect(exportActions.filter((a) => a.paletteRank !== undefined).map((a) => a.id)).toEqual([
      "export-dialog",
      "export-bin",
      "export-csv",
      "export-json",
      "export-markdown",
      "export-html",
      "export-speedscope",
      "export-chrome-trace",
    ]);
  });
});
