import fc from "fast-check";
import { describe, expect, it } from "vitest";

import type { TimelineRange, TimelineView } from "./viewport.ts";
import {
  BUTTON_ZOOM_STEP,
  INITIAL_VIEW,
  MAX_TIMELINE_ZOOM,
  WHEEL_ZOOM_STEP,
  laneLayout,
  panByPixels,
  revealTicks,
  tickWindow,
  zoomAt,
  zoomBy,
  zoomToTicks,
} from "./viewport.ts";

const range: TimelineRange = { firstTick: 1000, lastTick: 11_000 }; // F = 10,000

describe("timeline viewport", () => {
  it("zoom buttons stop at 128 and at 1, where pan returns to 0", () => {
    let view: TimelineView = { zoom: 1, pan: 0 };
    for (let i = 0; i < 20; i++) view = zoomBy(view, BUTTON_ZOOM_STEP);
    expect(view.zoom).toBe(MAX_TIMELINE_ZOOM);
    view = { zoom: 3, pan: 0.7 };
    for (let i = 0; i < 5; i++) view = zoomBy(view, 1 / BUTTON_ZOOM_STEP);
    expect(view).toEqual(INITIAL_VIEW);
  });

  it.each<{ name: string; view: TimelineView; c: number; factor: number; want: TimelineView }>([
    // At the right edge of the plot the last tick stays under the pointer.
    {
      name: "in at the right edge",
      view: { zoom: 1, pan: 0 },
      c: 1,
      factor: WHEEL_ZOOM_STEP,
      want: { zoom: 1.25, pan: 1 },
    },
    {
      name: "in at the left edge",
      view: { zoom: 1, pan: 0 },
      c: 0,
      factor: WHEEL_ZOOM_STEP,
      want: { zoom: 1.25, pan: 0 },
    },
    {
      name: "out to zoom 1 resets pan",
      view: { zoom: 1.2, pan: 0.5 },
      c: 0.5,
      factor: 1 / WHEEL_ZOOM_STEP,
      want: INITIAL_VIEW,
    },
    {
      name: "already at the limit",
      view: { zoom: 128, pan: 0.3 },
      c: 0.5,
      factor: WHEEL_ZOOM_STEP,
      want: { zoom: 128, pan: 0.3 },
    },
  ])("zoom at the pointer: $name", ({ view, c, factor, want }) => {
    const next = zoomAt(range, view, c, factor);
    expect(next.zoom).toBeCloseTo(want.zoom, 9);
    expect(next.pan).toBeCloseTo(want.pan, 9);
  });

  it("keeps the tick under the pointer while the window stays inside the range", () => {
    fc.assert(
      fc.property(
        fc.double({ min: 1, max: 100, noNaN: true }),
        fc.double({ min: 0, max: 1, noNaN: true }),
        fc.double({ min: 0, max: 1, noNaN: true }),
        (zoom, pan, c) => {
          const view = { zoom, pan };
          const before = tickWindow(range, view);
          const anchor = before.start + c * before.width;
          const next = zoomAt(range, view, c, WHEEL_ZOOM_STEP);
          const after = tickWindow(range, next);
          expect(next.pan).toBeGreaterThanOrEqual(0);
          expect(next.pan).toBeLessThanOrEqual(1);
          expect(after.start).toBeGreaterThanOrEqual(range.firstTick - 1e-6);
          expect(after.start + after.width).toBeLessThanOrEqual(range.lastTick + 1e-6);
          const intended = anchor - c * after.width;
          if (intended >= range.firstTick && intended + after.width <= range.lastTick) {
            expect(after.start + c * after.width).toBeCloseTo(anchor, 6);
          }
        },
      ),
    );
  });

  it.each<{ name: string; view: TimelineView; pixels: number; want: TimelineView }>([
    { name: "nothing at zoom 1", view: { zoom: 1, pan: 0 }, pixels: 300, want: { zoom: 1, pan: 0 } },
    // zoom 2: W = 5000, slack 5000; 100 px of a 1000 px plot is 500 ticks, a tenth of the slack.
    { name: "right by a tenth", view: { zoom: 2, pan: 0.5 }, pixels: 100, want: { zoom: 2, pan: 0.6 } },
    { name: "clamped at the end", view: { zoom: 2, pan: 0.95 }, pixels: 400, want: { zoom: 2, pan: 1 } },
    { name: "clamped at the start", view: { zoom: 2, pan: 0.05 }, pixels: -400, want: { zoom: 2, pan: 0 } },
  ])("pan by pixels: $name", ({ view, pixels, want }) => {
    const next = panByPixels(range, view, pixels, 1000);
    expect(next.zoom).toBe(want.zoom);
    expect(next.pan).toBeCloseTo(want.pan, 9);
  });

  it.each<{ name: string; a: number; b: number; want: TimelineView }>([
    { name: "a quarter of the range", a: 3500, b: 6000, want: { zoom: 4, pan: 2500 / 7500 } },
    { name: "edges given right to left", a: 6000, b: 3500, want: { zoom: 4, pan: 2500 / 7500 } },
    {
      name: "narrower than 1/128 stops at 128",
      a: 5000,
      b: 5001,
      want: { zoom: 128, pan: 4000 / (10_000 - 10_000 / 128) },
    },
    { name: "wider than the range", a: 0, b: 20_000, want: INITIAL_VIEW },
  ])("zoom to a band: $name", ({ a, b, want }) => {
    const next = zoomToTicks(range, a, b);
    expect(next.zoom).toBeCloseTo(want.zoom, 9);
    expect(next.pan).toBeCloseTo(want.pan, 9);
  });

  it.each<{ name: string; a: number; b: number; start: number }>([
    { name: "already shown", a: 1500, b: 1600, start: 1000 },
    { name: "after the window", a: 9000, b: 9500, start: 7000 },
    { name: "wider than the window is centred", a: 2000, b: 8000, start: 3750 },
  ])("reveal a span: $name", ({ a, b, start }) => {
    const next = revealTicks(range, { zoom: 4, pan: 0 }, a, b);
    expect(tickWindow(range, next).start).toBeCloseTo(start, 6);
  });

  it.each<{ name: string; lanes: number; laneHeight: number; content: number }>([
    { name: "few lanes share the area", lanes: 3, laneHeight: 108, content: 360 },
    { name: "many lanes keep 46 px and scroll", lanes: 20, laneHeight: 46, content: 28 + 20 * 46 + 8 },
    { name: "no lanes", lanes: 0, laneHeight: 324, content: 360 },
  ])("lane layout: $name", ({ lanes, laneHeight, content }) => {
    expect(laneLayout(360, lanes)).toEqual({ laneHeight, contentHeight: content });
  });
});
