import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { buildTimelineScene, widerThan } from "./timeline_index.ts";
import type { TimelineCover } from "./timeline_index.ts";
import { spansFrom } from "../testing/spans.ts";
import type { SpanRow } from "../testing/spans.ts";

function intervals(cover: TimelineCover | null | undefined): string[] {
  if (!cover) return [];
  return Array.from(
    cover.starts,
    (s, i) =>
      `${s}..${cover.ends[i]}:${(cover.members[i + 1] as number) - (cover.members[i] as number)}:${cover.single[i]}`,
  );
}

describe("layer covers", () => {
  it.each<{ name: string; rows: SpanRow[]; layers: string[][] }>([
    {
      // Depth 2 and deeper share one layer; nested spans merge into their parent, which covers all.
      name: "nested calls",
      rows: [
        ["a", 0, 0, 100],
        ["a", 1, 10, 50],
        ["a", 2, 12, 40],
        ["a", 3, 15, 20],
        ["a", 2, 60, 70],
      ],
      layers: [["0..100:1:1"], ["10..50:1:1"], ["12..40:2:1", "60..70:1:1"]],
    },
    {
      // Waits of two contexts that overlap without one covering the other; touching spans stay apart.
      name: "overlapping and touching spans",
      rows: [
        ["a", 0, 0, 10],
        ["a", 0, 5, 20],
        ["a", 0, 20, 30],
        ["a", 0, 40, 40],
      ],
      layers: [["0..20:2:0", "20..30:1:1", "40..40:1:1"], [], []],
    },
  ])("$name", ({ rows, layers }) => {
    const scene = buildTimelineScene(spansFrom(rows));
    expect((scene.covers[0] ?? []).map(intervals)).toEqual(layers);
  });
});

describe("widerThan", () => {
  it("finds exactly the entries at least as wide as asked, in order", () => {
    fc.assert(
      fc.property(
        fc.array(fc.tuple(fc.integer({ min: 0, max: 50 }), fc.integer({ min: 0, max: 80 })), { maxLength: 200 }),
        fc.integer({ min: 0, max: 90 }),
        fc.nat(),
        fc.nat(),
        (gapsAndWidths, min, a, b) => {
          let t = 0;
          const rows: SpanRow[] = gapsAndWidths.map(([gap, width]) => {
            const start = t + gap;
            t = start + width;
            return ["a", 0, start, start + width];
          });
          const scene = buildTimelineScene(spansFrom(rows));
          const track = scene.tracks[0]?.[0];
          if (!track) return;
          const n = track.starts.length;
          const lo = Math.min(a % (n + 1), b % (n + 1));
          const hi = Math.max(a % (n + 1), b % (n + 1));
          const found: number[] = [];
          widerThan(track, lo, hi, min, found);
          const expected: number[] = [];
          for (let j = lo; j < hi; j++)
            if ((track.ends[j] as number) - (track.starts[j] as number) >= min) expected.push(j);
          expect(found).toEqual(expected);
        },
      ),
    );
  });
});
