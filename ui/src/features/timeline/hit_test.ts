// What lies under a point of the swimlane canvas: the lane, and the deepest span there. A span counts
// as under the pointer where it is drawn, so one narrower than the 3-pixel minimum is still found
// within those pixels.

import type { TimelineScene } from "../../model/analysis/timeline_index.ts";
import { upperBound } from "../../model/analysis/timeline_index.ts";
import { kMinSpanWidth } from "./fold.ts";
import type { TickWindow } from "./viewport.ts";
import { HEADER_HEIGHT, LABEL_WIDTH, laneLayout, plotWidth, tickAt } from "./viewport.ts";

export interface TimelineHit {
  /** Lane index, -1 when the point is not over a lane of the plot. */
  readonly lane: number;
  /** Span index, -1 when no span is there. */
  readonly span: number;
}

export const NO_HIT: TimelineHit = { lane: -1, span: -1 };

export interface HitGeometry {
  /** Canvas size in CSS pixels. */
  readonly width: number;
  readonly height: number;
  readonly scrollTop: number;
  readonly window: TickWindow;
}

/** The lane at canvas y, or -1 above the lanes (the axis header) or below the last one. */
export function laneAt(scene: TimelineScene, geometry: HitGeometry, y: number): number {
  if (y < HEADER_HEIGHT || y >= geometry.height) return -1;
  const { laneHeight } = laneLayout(geometry.height, scene.lanes.length);
  const lane = Math.floor((y - HEADER_HEIGHT + geometry.scrollTop) / laneHeight);
  return lane >= 0 && lane < scene.lanes.length ? lane : -1;
}

/**
 * The deepest span of `lane` drawn over tick `t` (the first in span order among equal depths), or
 * -1. `slack` is the tick width of the minimum drawn width: a span that starts up to `slack` ticks
 * before `t` is drawn over it even when it ends earlier.
 */
export function deepestSpanAt(scene: TimelineScene, lane: number, t: number, slack: number): number {
  let best = -1;
  let bestDepth = -1;
  for (const track of scene.tracks[lane] ?? []) {
    const { starts, ends, spans } = track;
    // The last span starting at or before t, and the one before it, which can end exactly at t.
    const last = upperBound(starts, t) - 1;
    for (let k = Math.max(0, last - 1); k <= last; k++) {
      const s = starts[k] as number;
      if (!((ends[k] as number) >= t || s >= t - slack)) continue;
      const span = spans[k] as number;
      const depth = track.depth;
      if (depth > bestDepth || (depth === bestDepth && span < best)) {
        best = span;
        bestDepth = depth;
      }
    }
  }
  return best;
}

/** The lane and deepest span at canvas point (x, y); nothing over the label column or the header. */
export function hitTest(scene: TimelineScene, geometry: HitGeometry, x: number, y: number): TimelineHit {
  if (x < LABEL_WIDTH || x > geometry.width) return NO_HIT;
  const lane = laneAt(scene, geometry, y);
  if (lane < 0) return NO_HIT;
  const plot = plotWidth(geometry.width);
  const t = tickAt(x, geometry.window, plot);
  const slack = (kMinSpanWidth / plot) * geometry.window.width;
  return { lane, span: deepestSpanAt(scene, lane, t, slack) };
}
