import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { decodeStreamFallback } from "../formats/prof_stream/decoder.ts";
import { variedStream } from "../testing/streams.ts";
import { DRAW_LAYERS, buildTimelineScene, drawLayerOf, widerThan } from "./timeline_index.ts";
import type { TimelineCover, TimelineTrack } from "./timeline_index.ts";
import { buildTimelineSpans } from "./timeline_spans.ts";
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
    {
      // Two spans from one tick: the later one (in a track of its own) reaches furthest and covers all.
      name: "spans that start together",
      rows: [
        ["a", 0, 0, 10],
        ["a", 0, 0, 20],
        ["a", 0, 15, 18],
      ],
      layers: [["0..20:3:1"], [], []],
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

describe("layer covers of many tracks", () => {
  /**
   * A layer's cover as plainly as possible: the entries of its tracks in start order (the earlier
   * track first among equal starts), each joining the open interval when it starts before its end.
   */
  function plainCover(tracks: readonly TimelineTrack[]): string[] {
    const entries = tracks
      .flatMap((t, k) => Array.from(t.starts, (start, j) => ({ start, end: t.ends[j] as number, span: t.spans[j], k })))
      .sort((a, b) => a.start - b.start || a.k - b.k);
    const out: { start: number; end: number; span: number | undefined; members: number; reach: number }[] = [];
    for (const e of entries) {
      const last = out[out.length - 1];
      if (last && e.start < last.end) {
        last.members++;
        last.end = Math.max(last.end, e.end);
        if (e.start === last.start) last.reach = Math.max(last.reach, e.end);
      } else {
        out.push({ start: e.start, end: e.end, span: e.span, members: 1, reach: e.end });
      }
    }
    return out.map((c) => `${c.start}..${c.end}:${c.members}:${c.reach >= c.end ? 1 : 0}:${c.span}`);
  }

  it("merges the tracks of each layer as a plain sweep of their entries in start order does", () => {
    const scene = buildTimelineScene(buildTimelineSpans(decodeStreamFallback(variedStream(300), true).events));
    let multiTrack = 0;
    scene.tracks.forEach((tracks, lane) => {
      for (let layer = 0; layer < DRAW_LAYERS; layer++) {
        const inLayer = tracks.filter((t) => !t.markers && drawLayerOf(t.depth) === layer);
        if (inLayer.length > 1) multiTrack++;
        const cover = scene.covers[lane]?.[layer];
        const got = cover
          ? Array.from(cover.starts, (s, i) => {
              const n = (cover.members[i + 1] as number) - (cover.members[i] as number);
              return `${s}..${cover.ends[i]}:${n}:${cover.single[i]}:${cover.spans[i]}`;
            })
          : [];
        expect(got).toEqual(plainCover(inLayer));
      }
    });
    expect(multiTrack).toBeGreaterThan(3);
  });
});
