import { describe, expect, it } from "vitest";

import { buildTimelineScene } from "../../model/analysis/timeline_index.ts";
import { SpanRuns, layoutTrack } from "./fold.ts";
import { comb, spansFrom } from "./test_support.ts";
import type { SpanRow } from "./test_support.ts";

function runsOf(rows: SpanRow[], window: { start: number; width: number }): [number, number, number][] {
  const scene = buildTimelineScene(spansFrom(rows));
  const track = scene.tracks[0]?.[0];
  if (!track) throw new Error("no track");
  const out = new SpanRuns();
  layoutTrack(track, window, 1000, out);
  const runs: [number, number, number][] = [];
  for (let k = 0; k < out.length; k++)
    runs.push([Math.round(out.x[k] as number), Math.round(out.width[k] as number), out.count[k] as number]);
  return runs;
}

describe("layoutTrack", () => {
  it.each<{
    name: string;
    rows: SpanRow[];
    window: { start: number; width: number };
    runs: [number, number, number][];
  }>([
    {
      name: "spans outside the window are not visited",
      rows: [
        ["a", 0, 0, 10],
        ["a", 0, 500, 510],
        ["a", 0, 990, 1000],
      ],
      window: { start: 400, width: 200 },
      runs: [[710, 50, 1]],
    },
    {
      name: "a span reaching into the window is cut at its edges",
      rows: [["a", 0, 0, 800]],
      window: { start: 500, width: 100 },
      runs: [[210, 1000, 1]],
    },
    {
      // 10,000 spans of 0.1 px with no gaps: one run.
      name: "spans narrower than a pixel fold into one run",
      rows: comb(10_000, 0, 1, 1),
      window: { start: 0, width: 10_000 },
      runs: [[210, 1000, 10_000]],
    },
    {
      name: "folded runs apart by more than the drawn width stay apart",
      rows: [...comb(50, 0, 1, 1), ...comb(50, 5000, 1, 1)],
      window: { start: 0, width: 10_000 },
      runs: [
        [210, 5, 50],
        [710, 5, 50],
      ],
    },
    {
      name: "a wide span after narrow ones is drawn on its own",
      rows: [...comb(5, 0, 1, 1), ["a", 0, 10, 2000]],
      window: { start: 0, width: 10_000 },
      runs: [
        [210, 1, 5],
        [211, 199, 1],
      ],
    },
  ])("$name", ({ rows, window, runs }) => {
    expect(runsOf(rows, window)).toEqual(runs);
  });
});
