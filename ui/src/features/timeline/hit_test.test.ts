import { describe, expect, it } from "vitest";

import { buildTimelineScene } from "../../model/analysis/timeline_index.ts";
import { hitTest } from "./hit_test.ts";
import type { HitGeometry } from "./hit_test.ts";
import { spansFrom } from "./test_support.ts";
import type { SpanRow } from "./test_support.ts";

// Plot 1000 px wide over ticks 0..1000: x = 210 + tick. Two lanes of 162 px from y = 28.
const geometry: HitGeometry = { width: 1226, height: 360, scrollTop: 0, window: { start: 0, width: 1000 } };
const rows: SpanRow[] = [
  ["a", 2, 150, 160], // 0
  ["a", 1, 100, 200], // 1
  ["a", 0, 0, 1000], // 2
  ["b", 0, 600, 600], // 3: zero ticks wide, drawn 3 px wide
  ["b", 0, 0, 500], // 4
  ["b", 0, 400, 550], // 5: overlaps 4 at the same depth
];
const scene = buildTimelineScene(spansFrom(rows));
const laneA = 28 + 80;
const laneB = 28 + 162 + 80;

describe("hitTest", () => {
  it.each<{ name: string; x: number; y: number; lane: number; span: number }>([
    { name: "the deepest of three nested spans", x: 210 + 155, y: laneA, lane: 0, span: 0 },
    { name: "the middle span outside the deepest", x: 210 + 120, y: laneA, lane: 0, span: 1 },
    { name: "only the outermost span", x: 210 + 700, y: laneA, lane: 0, span: 2 },
    { name: "a zero-width span within its drawn 3 px", x: 210 + 602, y: laneB, lane: 1, span: 3 },
    { name: "past the drawn width of a narrow span", x: 210 + 604, y: laneB, lane: 1, span: -1 },
    { name: "equal depths: the first in span order", x: 210 + 450, y: laneB, lane: 1, span: 4 },
    { name: "the axis header", x: 210 + 155, y: 20, lane: -1, span: -1 },
    { name: "the label column", x: 100, y: laneA, lane: -1, span: -1 },
    { name: "below the last lane", x: 210 + 155, y: 355, lane: -1, span: -1 },
  ])("$name", ({ x, y, lane, span }) => {
    expect(hitTest(scene, geometry, x, y)).toEqual({ lane, span });
  });

  it("follows the window and the vertical scroll", () => {
    const many = buildTimelineScene(
      spansFrom(Array.from({ length: 20 }, (_, i): SpanRow => [`l${i}`, 0, i * 100, i * 100 + 50])),
    );
    // Lanes are 46 px high when 20 do not fit; scrolled by five lanes, the first row shows lane 5.
    const scrolled: HitGeometry = { ...geometry, scrollTop: 5 * 46, window: { start: 500, width: 100 } };
    expect(hitTest(many, scrolled, 210 + 250, 30)).toEqual({ lane: 5, span: 5 });
    expect(hitTest(many, scrolled, 210 + 600, 30)).toEqual({ lane: 5, span: -1 });
  });
});
