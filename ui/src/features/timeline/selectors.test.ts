import { describe, expect, it } from "vitest";

import { buildTimelineScene } from "../../model/analysis/timeline_index.ts";
import { NO_HIT } from "./hit_test.ts";
import {
  cursorOf,
  dragZoom,
  hitIn,
  keyGesture,
  laneCaption,
  noSpansText,
  requestedView,
  shownSpan,
  togglePin,
  wheelGesture,
  windowText,
} from "./selectors.ts";
import type { KeyGesture, Pin, WheelStep } from "./selectors.ts";
import { spansFrom } from "./test_support.ts";
import { INITIAL_VIEW } from "./viewport.ts";
import type { TimelineView } from "./viewport.ts";

// Ticks 0..1000 over a plot 1000 px wide (canvas 1226 px): x = 210 + tick at zoom 1.
const scene = buildTimelineScene(
  spansFrom([
    ["a", 0, 0, 1000],
    ["a", 1, 100, 200],
    ["b", 0, 400, 550],
  ]),
);
const other = buildTimelineScene(spansFrom([["a", 0, 0, 1000]]));
const zoomed: TimelineView = { zoom: 4, pan: 0.5 };

describe("keyGesture", () => {
  it.each<{ name: string; key: string; shift: boolean; view: TimelineView; want: KeyGesture }>([
    { name: "+ zooms in at the middle", key: "+", shift: false, view: INITIAL_VIEW, want: viewOf(1.25, 0.5) },
    { name: "- at zoom 1 stays at zoom 1", key: "-", shift: false, view: INITIAL_VIEW, want: viewOf(1, 0) },
    {
      name: "ArrowRight pans a tenth of the window",
      key: "ArrowRight",
      shift: false,
      view: zoomed,
      want: viewOf(4, 0.5 + 25 / 750),
    },
    {
      name: "Shift+ArrowLeft pans a whole window",
      key: "ArrowLeft",
      shift: true,
      view: zoomed,
      want: viewOf(4, 0.5 - 250 / 750),
    },
    { name: "Home goes to the start", key: "Home", shift: false, view: zoomed, want: viewOf(4, 0) },
    { name: "End at zoom 1 keeps the view", key: "End", shift: false, view: INITIAL_VIEW, want: viewOf(1, 0) },
    { name: "0 resets", key: "0", shift: false, view: zoomed, want: { kind: "reset" } },
    { name: "Escape unpins", key: "Escape", shift: false, view: zoomed, want: { kind: "unpin" } },
    { name: "another key is left alone", key: "a", shift: false, view: zoomed, want: null },
  ])("$name", ({ key, shift, view, want }) => {
    const got = keyGesture(scene, view, key, shift);
    if (want?.kind === "view" && got?.kind === "view") {
      expect(got.view.zoom).toBeCloseTo(want.view.zoom, 9);
      expect(got.view.pan).toBeCloseTo(want.view.pan, 9);
    } else {
      expect(got).toEqual(want);
    }
  });

  function viewOf(zoom: number, pan: number): KeyGesture {
    return { kind: "view", view: { zoom, pan } };
  }
});

describe("wheelGesture", () => {
  const step = (over: Partial<WheelStep>): WheelStep => ({
    x: 710,
    width: 1226,
    deltaX: 0,
    deltaY: 0,
    shiftKey: false,
    ...over,
  });
  it.each<{ name: string; step: WheelStep; prevent: boolean; zoom: number | null }>([
    { name: "up over the plot zooms in", step: step({ deltaY: -100 }), prevent: true, zoom: 1.25 },
    { name: "down over the plot zooms out", step: step({ deltaY: 100 }), prevent: true, zoom: 1 },
    { name: "over the captions scrolls the lanes", step: step({ x: 100, deltaY: -100 }), prevent: false, zoom: null },
    { name: "no movement over the plot", step: step({}), prevent: true, zoom: null },
    { name: "sideways pans", step: step({ x: 100, deltaX: 50 }), prevent: true, zoom: 1 },
    { name: "Shift pans by the vertical step", step: step({ deltaY: 50, shiftKey: true }), prevent: true, zoom: 1 },
  ])("$name", ({ step, prevent, zoom }) => {
    const got = wheelGesture(scene, INITIAL_VIEW, step);
    expect([got.prevent, got.view?.zoom ?? null]).toEqual([prevent, zoom]);
  });

  it("zooms at the pointer: the tick under it stays put", () => {
    const got = wheelGesture(scene, INITIAL_VIEW, step({ x: 210 + 750, deltaY: -100 })).view as TimelineView;
    // The window is 800 ticks wide and keeps tick 750 at three quarters of the plot.
    expect(got.pan * (1000 - 800) + 0.75 * 800).toBeCloseTo(750, 9);
  });
});

describe("dragZoom", () => {
  it.each<{ name: string; from: number; to: number; want: TimelineView | null }>([
    { name: "a band zooms to its ticks", from: 210 + 250, to: 210 + 500, want: { zoom: 4, pan: 1 / 3 } },
    { name: "right to left is the same band", from: 210 + 500, to: 210 + 250, want: { zoom: 4, pan: 1 / 3 } },
    { name: "a band narrower than 8 px is a click", from: 300, to: 307, want: null },
    { name: "a band inside the captions is a click", from: 10, to: 200, want: null },
  ])("$name", ({ from, to, want }) => {
    const got = dragZoom(scene, INITIAL_VIEW, from, to, 1226);
    if (want === null) expect(got).toBeNull();
    else {
      expect(got?.zoom).toBeCloseTo(want.zoom, 9);
      expect(got?.pan).toBeCloseTo(want.pan, 9);
    }
  });
});

describe("pins and hover", () => {
  const pinned = (index: number, of = scene): Pin => togglePin(null, of, index) as Pin;

  it.each<{ name: string; pin: Pin | null; index: number; want: number | null }>([
    { name: "pins a span when none is pinned", pin: null, index: 1, want: 1 },
    { name: "unpins the pinned span", pin: pinned(1), index: 1, want: null },
    { name: "moves the pin to another span", pin: pinned(1), index: 2, want: 2 },
    { name: "pins anew over a pin of another scene", pin: pinned(0, other), index: 0, want: 0 },
  ])("$name", ({ pin, index, want }) => {
    const got = togglePin(pin, scene, index);
    expect(got === null ? null : [got.index, got.scene === scene]).toEqual(want === null ? null : [want, true]);
  });

  it.each<{ name: string; pin: Pin | null; hovered: number; want: number | null }>([
    { name: "the pinned span over the hovered one", pin: pinned(2), hovered: 1, want: 2 },
    { name: "the hovered span without a pin", pin: null, hovered: 1, want: 1 },
    { name: "nothing without either", pin: null, hovered: -1, want: null },
    { name: "nothing for a hover past the spans", pin: null, hovered: 3, want: null },
  ])("shows $name", ({ pin, hovered, want }) => {
    const span = shownSpan(pin, hovered, scene);
    expect(span === null ? null : span.startTicks).toEqual(want === null ? null : pinned(want).span.startTicks);
  });

  it("forgets a hover of another scene", () => {
    const hit = { lane: 1, span: 2 };
    expect([hitIn({ scene, hit }, scene), hitIn({ scene: other, hit }, scene)]).toEqual([hit, NO_HIT]);
  });
});

describe("texts and small derivations", () => {
  it.each([
    ["zoom in", "zoom-in", zoomed, 6],
    ["zoom out", "zoom-out", zoomed, 4 / 1.5],
    ["reset", "reset", zoomed, 1],
  ] as const)("a %s request", (_, request, view, zoom) => {
    expect(requestedView(view, request).zoom).toBeCloseTo(zoom, 9);
  });

  it.each([
    [{ lane: 0, span: 1 }, "pointer"],
    [{ lane: 1, span: -1 }, "crosshair"],
    [NO_HIT, "default"],
  ])("the cursor over %o is %s", (hit, cursor) => {
    expect(cursorOf(hit)).toBe(cursor);
  });

  it("words the window, the lanes and the empty canvas", () => {
    expect(windowText({ start: 10, width: 90 }, (t) => `${t} c`)).toBe("10 c to 100 c");
    expect(scene.lanes.map(laneCaption)).toEqual(["2 spans", "1 span"]);
    expect(noSpansText(0)).toMatch(/^No decoded timeline events/);
    expect(noSpansText(5)).toMatch(/^No timeline spans can be displayed/);
  });
});
