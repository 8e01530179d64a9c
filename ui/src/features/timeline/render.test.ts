import { describe, expect, it } from "vitest";

import { buildTimelineScene } from "../../model/analysis/timeline_index.ts";
import type { TimelineScene } from "../../model/analysis/timeline_index.ts";
import { PaintScratch, renderTimeline } from "./render.ts";
import type { TimelineFrame } from "./render.ts";
import { timelineSpansOf } from "../../model/analysis/timeline_spans.ts";
import { spanListFrom } from "../../model/testing/spans.ts";
import { RecordingContext, baseFrame, comb, spansFrom } from "./test_support.ts";
import type { SpanRow } from "./test_support.ts";

function draw(scene: TimelineScene, frame: Partial<TimelineFrame> = {}): RecordingContext {
  const ctx = new RecordingContext();
  renderTimeline(ctx, scene, { ...baseFrame, ...frame });
  return ctx;
}

describe("renderTimeline", () => {
  it("resets the transform to the device pixel ratio on every frame", () => {
    const scene = buildTimelineScene(spansFrom([["a", 0, 0, 10]]));
    const ctx = draw(scene, { devicePixelRatio: 2 });
    expect(ctx.calls[0]).toMatchObject({ op: "setTransform", args: [2, 0, 0, 2, 0, 0] });
  });

  it("draws 200,000 tiny spans as a handful of rectangles", () => {
    const scene = buildTimelineScene(spansFrom(comb(200_000, 0, 2, 1)));
    const ctx = new RecordingContext();
    const stats = renderTimeline(ctx, scene, { ...baseFrame, window: { start: 0, width: 400_000 } });
    expect(stats.spans).toBe(200_000);
    expect(stats.runs).toBe(1);
    expect(ctx.boxes(324)).toHaveLength(1);
  });

  it("labels spans wider than 48 px, cut to the characters that fit inside their box", () => {
    const spans = spanListFrom([
      ["a", 0, 0, 40],
      ["a", 0, 100, 200],
      ["a", 0, 300, 360],
    ]);
    const scene = buildTimelineScene(
      timelineSpansOf(spans.map((s, i) => (i === 2 ? { ...s, label: "a_rather_long_function_name" } : s))),
    );
    const ctx = draw(scene);
    // 7 px a character: the 60 px box holds (60 - 9) / 7 = 7 of them.
    const labels = ctx.calls
      .filter((c) => c.op === "fillText" && c.args[1] !== 18)
      .map((c) => [c.text, c.args[0]] as [string, number]);
    expect(labels.sort((a, b) => a[1] - b[1])).toEqual([
      ["s2", 310 + 5],
      ["a_rathe", 510 + 5],
    ]);
  });

  it("stops a label where a deeper box or label begins, and leaves out labels cut to a stub", () => {
    const named = (rows: SpanRow[], labels: string[]) =>
      spanListFrom(rows).map((s, i) => ({ ...s, label: labels[i] as string }));
    const scene = buildTimelineScene(
      timelineSpansOf(
        named(
          [
            ["a", 0, 0, 500],
            ["a", 1, 100, 300],
            ["a", 0, 600, 900],
            ["a", 1, 611, 800],
          ],
          ["outer_function_name", "inner", "another_outer", "x"],
        ).concat(
          // Depth 2 and 3 share a layer (lane b): the nested call's label ends the outer one's.
          named(
            [
              ["b", 2, 100, 400],
              ["b", 3, 200, 300],
            ],
            ["deep_outer_name_is_long", "deep_inner"],
          ),
        ),
      ),
    );
    const labels = draw(scene).calls.filter((c) => c.op === "fillText" && c.args[1] !== 18);
    // "outer_function_name" from x 215 to the inner box at 310: 95 px, 13 characters of 7 px.
    // "another_outer" has 6 px before the box at 821: no label. "x" fits its box whole.
    expect(labels.map((c) => [c.text, c.args[0]] as [string, number]).sort((a, b) => a[1] - b[1])).toEqual([
      ["outer_functio", 215],
      ["inner", 315],
      ["deep_outer_na", 315],
      ["deep_inner", 415],
      ["x", 826],
    ]);
  });

  it("draws SLA markers apart from task spans, outlined, even where spans fold", () => {
    const rows = [...comb(1000, 0, 10, 1), ["a", 0, 5000, 5001] as SpanRow];
    const scene = buildTimelineScene(spansFrom(rows, (_, i) => i === 1000));
    const ctx = draw(scene, { window: { start: 0, width: 10_000 } });
    const red = ctx.calls.filter((c) => c.op === "fill" && c.fillStyle === "#ef4444");
    expect(red).toHaveLength(1);
    expect(ctx.calls.some((c) => c.op === "stroke")).toBe(true);
  });

  it.each<{ name: string; rows: SpanRow[]; painted: number[][] }>([
    {
      // One span covers the interval and its nested ones: its box alone draws it.
      name: "a wide span over its nested ones",
      rows: [
        ["a", 0, 100, 300],
        ["a", 0, 120, 130],
        ["a", 0, 400, 400.5],
      ],
      painted: [
        [310, 510],
        [610, 613],
      ],
    },
    {
      // Two waits that overlap, neither covering the other.
      name: "overlapping spans of one layer",
      rows: [
        ["a", 0, 100, 200],
        ["a", 0, 150, 300],
      ],
      painted: [[310, 511]],
    },
  ])("leaves no tick of a layer unpainted: $name", ({ rows, painted }) => {
    const ctx = draw(buildTimelineScene(spansFrom(rows)));
    // The union of the x ranges painted over the box height (the body between the corner rows).
    const ranges = ctx
      .boxes(324)
      .map((c) => [c.args[0] as number, (c.args[0] as number) + (c.args[2] as number)])
      .sort((a, b) => (a[0] as number) - (b[0] as number));
    const union: number[][] = [];
    for (const [a, b] of ranges as [number, number][]) {
      const last = union[union.length - 1];
      if (last && a <= (last[1] as number)) last[1] = Math.max(last[1] as number, b);
      else union.push([a, b]);
    }
    expect(union).toEqual(painted);
  });

  it("draws the hovered span again in its full colour and outlines the pinned one", () => {
    const scene = buildTimelineScene(
      spansFrom([
        ["a", 0, 0, 100],
        ["a", 0, 200, 300],
      ]),
    );
    const plain = draw(scene);
    // Spans are drawn at 85 % opacity over their row: #38bdf8 over the dark even row #0f172a.
    expect(plain.boxes(324).map((c) => c.fillStyle)).toEqual(["#32a4d9", "#32a4d9"]);
    const hovered = draw(scene, { hoveredSpan: 1, pinnedSpan: 0 });
    const full = hovered.boxes(324).filter((c) => c.fillStyle === "#38bdf8");
    expect(full.map((c) => c.args[0])).toEqual([410]);
    expect(hovered.calls.filter((c) => c.op === "stroke")).toHaveLength(1);
  });

  it("draws only the lanes scrolled into view", () => {
    const rows = Array.from({ length: 30 }, (_, i): SpanRow => [`l${i}`, 0, 0, 500]);
    const scene = buildTimelineScene(spansFrom(rows));
    // 46 px lanes; scrolled by 10 lanes, lanes 10..17 meet the 332 px below the header.
    const ctx = draw(scene, { scrollTop: 460 });
    const tops = ctx.boxes(46).map((c) => c.args[1] as number);
    expect(tops).toHaveLength(8);
    // The first box's body starts 2 rows under its top (the rounded corner rows above it).
    expect(Math.min(...tops)).toBe(28 + 7 + 2);
  });

  it("writes the axis from the window and keeps its last label on the canvas", () => {
    const scene = buildTimelineScene(spansFrom([["a", 0, 0, 10]]));
    const ctx = draw(scene, { window: { start: 800, width: 80 } });
    const axis = ctx.calls.filter((c) => c.op === "fillText" && c.args[1] === 18);
    expect(axis.map((c) => c.text)).toEqual([
      "800 c",
      "810 c",
      "820 c",
      "830 c",
      "840 c",
      "850 c",
      "860 c",
      "870 c",
      "880 c",
    ]);
    // measureText: 7 px a character, so "880 c" is 35 px wide and ends 4 px before the last line.
    expect(axis[8]?.args[0]).toBe(1210 - 4 - 35);
  });

  it("leaves out axis labels that would overprint their neighbours", () => {
    const scene = buildTimelineScene(spansFrom([["a", 0, 0, 10]]));
    // Plot 400 px: grid lines 50 px apart, labels of 14 characters (98 px) fit at most every other line.
    const ctx = draw(scene, { width: 626, window: { start: 1_000_000, width: 80 }, formatTick: (t) => `${t} cycles` });
    const axis = ctx.calls.filter((c) => c.op === "fillText" && c.args[1] === 18).map((c) => c.args[0] as number);
    for (let k = 1; k < axis.length; k++)
      expect(axis[k] as number).toBeGreaterThanOrEqual((axis[k - 1] as number) + 98 + 8);
    expect(axis[0]).toBe(214);
    expect(axis.length).toBeGreaterThanOrEqual(3);
    expect(axis[axis.length - 1]).toBe(610 - 4 - 98);
  });

  it("shows the tick span of a drag selection", () => {
    const scene = buildTimelineScene(spansFrom([["a", 0, 0, 10]]));
    const ctx = draw(scene, { selection: { fromX: 510, toX: 310 } });
    expect(ctx.texts()).toContain("Δ 200 c");
  });

  it("draws a frame the same with the buffers of earlier frames as with fresh ones", () => {
    const nested = buildTimelineScene(
      spansFrom([
        ["a", 0, 0, 600],
        ["a", 1, 100, 300],
        ["b", 2, 50, 400],
      ]),
    );
    const later = buildTimelineScene(spansFrom([...comb(300, 0, 3, 1), ["a", 0, 400, 700]]));
    const frame = { ...baseFrame, width: 900, hoveredLane: 0 };
    const scratch = new PaintScratch();
    renderTimeline(new RecordingContext(), nested, { ...baseFrame, theme: "light" }, undefined, scratch);
    const reused = new RecordingContext();
    renderTimeline(reused, later, frame, undefined, scratch);
    const fresh = new RecordingContext();
    renderTimeline(fresh, later, frame);
    expect(reused.calls).toEqual(fresh.calls);
  });
});
