import { describe, expect, it } from "vitest";

import type { StreamEventColumns } from "../formats/records.ts";
import { eventColumnsOf } from "../formats/prof_stream/columns.ts";
import { decodeStreamFallback } from "../formats/prof_stream/decoder.ts";
import { STREAM_EVENT } from "../formats/prof_stream/event_types.ts";
import type { SymbolMap } from "../symbols/symbol_map.ts";
import { spansFrom } from "../testing/spans.ts";
import type { SpanRow } from "../testing/spans.ts";
import { variedStream } from "../testing/streams.ts";
import { TimelineSceneBuilder, buildTimelineScene, widerThan } from "./timeline_index.ts";
import { TimelineSpansBuilder, buildTimelineSpans, timelineSpanList } from "./timeline_spans.ts";
import type { TimelineSpan } from "./timeline_spans.ts";

const {
  ENTER,
  EXIT,
  SWITCH,
  SLA_BREACH,
  ISR_ENTER,
  ISR_EXIT,
  SYNC_WAIT,
  SYNC_ACQUIRED,
  SYNC_RELEASE,
  SLEEP_ENTER,
  SLEEP_EXIT,
} = STREAM_EVENT;

/** [type, ctx, payload, ticks] */
type Ev = [number, number, number, number];

function events(rows: Ev[]): StreamEventColumns {
  return eventColumnsOf(
    rows.map(([type, ctx, payload, ticks]) => ({
      eventType: type,
      ctxId: ctx,
      deltaTicks: 0,
      payload,
      timestampTicks: ticks,
    })),
  );
}

/** The spans of `ev` as records. */
function spanList(ev: StreamEventColumns, symbols?: SymbolMap | null, taskNames?: ReadonlyMap<number, string> | null) {
  return timelineSpanList(buildTimelineSpans(ev, symbols, taskNames));
}

/** The fields a case checks, in a compact form. */
function brief(s: TimelineSpan): string {
  return `${s.laneId}|${s.label}|${s.startTicks}..${s.endTicks}|d${s.durationTicks}|depth${s.depth}`;
}

const symbols: SymbolMap = new Map([
  [0x0800_1000, { name: "main" }],
  [0x0800_2000, { name: "control_loop" }],
]);

describe("buildTimelineSpans", () => {
  it.each<{ name: string; rows: Ev[]; want: string[] }>([
    {
      name: "nested calls close inner first, depth from the opening",
      rows: [
        [ENTER, 1, 0xf0, 100],
        [ENTER, 1, 0xf1, 120],
        [EXIT, 1, 0, 150],
        [EXIT, 1, 0, 200],
      ],
      want: ["ctx-1|0x000000F1|120..150|d30|depth1", "ctx-1|0x000000F0|100..200|d100|depth0"],
    },
    {
      name: "equal ticks give duration 1",
      rows: [
        [ENTER, 0, 0xf0, 7],
        [EXIT, 0, 0, 7],
      ],
      want: ["ctx-0|0x000000F0|7..7|d1|depth0"],
    },
    {
      name: "an EXIT with nothing open is skipped, an ENTER never closed gives nothing",
      rows: [
        [EXIT, 2, 0, 5],
        [ENTER, 2, 0xf0, 10],
        [ENTER, 3, 0xf3, 11],
        [EXIT, 2, 0, 20],
        [EXIT, 2, 0, 30],
      ],
      want: ["ctx-2|0x000000F0|10..20|d10|depth0"],
    },
    {
      name: "contexts keep separate stacks",
      rows: [
        [ENTER, 1, 0xa, 0],
        [ENTER, 2, 0xb, 5],
        [EXIT, 1, 0, 10],
        [EXIT, 2, 0, 20],
      ],
      want: ["ctx-1|0x0000000A|0..10|d10|depth0", "ctx-2|0x0000000B|5..20|d15|depth0"],
    },
    {
      name: "nested interrupts nest by depth; another context's ISR_EXIT closes none of them",
      rows: [
        [ISR_ENTER, 1, 5, 0],
        [ISR_ENTER, 1, 6, 10],
        [ISR_EXIT, 2, 0, 15],
        [ISR_EXIT, 1, 0, 20],
        [ISR_EXIT, 1, 0, 30],
      ],
      want: ["isr-lane|IRQ #6|10..20|d10|depth1", "isr-lane|IRQ #5|0..30|d30|depth0"],
    },
    {
      name: "a wait pairs only with its own context and object; a second wait restarts it",
      rows: [
        [SYNC_WAIT, 1, 0xabc, 10],
        [SYNC_ACQUIRED, 2, 0xabc, 12],
        [SYNC_ACQUIRED, 1, 0xabd, 13],
        [SYNC_WAIT, 1, 0xabc, 15],
        [SYNC_ACQUIRED, 1, 0xabc, 40],
        [SYNC_ACQUIRED, 1, 0xabc, 50],
      ],
      want: ["sync-lane|Wait 0xABC (Task #1)|15..40|d25|depth0"],
    },
    {
      name: "sleep is one pending start for all contexts",
      rows: [
        [SLEEP_EXIT, 0, 0, 1],
        [SLEEP_ENTER, 0, 0, 10],
        [SLEEP_EXIT, 3, 0, 30],
        [SLEEP_EXIT, 3, 0, 40],
      ],
      want: ["sleep-lane|Tickless Sleep (WFI)|10..30|d20|depth0"],
    },
    {
      name: "event types without spans",
      rows: [
        [SWITCH, 1, 2, 5],
        [SYNC_RELEASE, 1, 2, 6],
        [0x4, 0, 100, 106],
      ],
      want: [],
    },
  ])("$name", ({ rows, want }) => {
    expect(spanList(events(rows)).map(brief)).toEqual(want);
  });

  // The marker reaches back 200 ticks; clamped at tick 0 its duration is what is left, so that
  // start + duration still ends at the breach event.
  it.each<{ ticks: number; start: number; duration: number }>([
    { ticks: 1000, start: 800, duration: 200 },
    { ticks: 200, start: 0, duration: 200 },
    { ticks: 50, start: 0, duration: 50 },
    { ticks: 0, start: 0, duration: 0 },
  ])("SLA marker at tick $ticks", ({ ticks, start, duration }) => {
    const [marker] = spanList(events([[SLA_BREACH, 4, 0x0800_2000, ticks]]), symbols);
    expect(marker).toMatchObject({
      laneId: "ctx-4",
      laneCategory: "task",
      label: "SLA BREACH: control_loop",
      startTicks: start,
      endTicks: ticks,
      durationTicks: duration,
      depth: 0,
      color: "#ef4444",
      isSlaBreach: true,
    });
    expect((marker as TimelineSpan).startTicks + (marker as TimelineSpan).durationTicks).toBe(ticks);
  });

  // A Thumb function address has bit 0 set; symbol maps key it without. The span and the SLA marker
  // of one function must carry the same name.
  it.each<{ name: string; map: SymbolMap | null; span: string; marker: string }>([
    { name: "no symbols", map: null, span: "0x08001001", marker: "SLA BREACH: 0x08001001" },
    { name: "symbol at the even address", map: symbols, span: "main", marker: "SLA BREACH: main" },
    {
      name: "symbol keyed by the raw odd address",
      map: new Map([[0x0800_1001, { name: "thumb_main" }]]),
      span: "thumb_main",
      marker: "SLA BREACH: thumb_main",
    },
    {
      name: "no symbol close by",
      map: new Map([[0x0800_1004, { name: "other" }]]),
      span: "0x08001001",
      marker: "SLA BREACH: 0x08001001",
    },
  ])("names on a Thumb target: $name", ({ map, span, marker }) => {
    const spans = spanList(
      events([
        [ENTER, 1, 0x0800_1001, 0],
        [SLA_BREACH, 1, 0x0800_1001, 300],
        [EXIT, 1, 0, 400],
      ]),
      map,
    );
    expect(spans.map((s) => s.label)).toEqual([marker, span]);
  });

  it("names lanes from task names, ids and colours follow output order", () => {
    const spans = spanList(
      events([
        [ENTER, 0, 1, 0],
        [ENTER, 8, 1, 0],
        [EXIT, 8, 0, 5],
        [EXIT, 0, 0, 6],
      ]),
      null,
      new Map([[8, "Sensor"]]),
    );
    expect(spans.map((s) => [s.id, s.laneName, s.color])).toEqual([
      ["span-1", "Sensor", "#a78bfa"],
      ["span-2", "Bare-Metal / Main", "#38bdf8"],
    ]);
  });
});

describe("buildTimelineScene", () => {
  it("counts a lane's nested spans once in its activity", () => {
    // A task (0..100) calling two functions (10..40, 30..60) within a range of 200 ticks: busy 100
    // ticks, 50 %, not the 200 % a sum of durations would give.
    const spans = buildTimelineSpans(
      events([
        [ENTER, 1, 1, 0],
        [ENTER, 1, 2, 10],
        [EXIT, 1, 0, 40],
        [EXIT, 1, 0, 100],
        [ENTER, 2, 1, 0],
        [EXIT, 2, 0, 200],
        [ENTER, 1, 3, 100],
        [ENTER, 1, 4, 100],
        [EXIT, 1, 0, 100],
        [EXIT, 1, 0, 100],
        [SLA_BREACH, 1, 1, 190],
      ]),
    );
    const scene = buildTimelineScene(spans);
    expect(scene.rangeTicks).toBe(200);
    expect(scene.lanes.map((l) => [l.id, l.spanCount, l.busyTicks, l.activePercent])).toEqual([
      // The two calls at tick 100 are one tick wide each, like their durations, and overlap.
      ["ctx-1", 5, 101, 50.5],
      ["ctx-2", 1, 200, 100],
    ]);
  });

  it("overlapping sync waits never exceed 100 %", () => {
    const rows: Ev[] = [];
    for (let ctx = 1; ctx <= 5; ctx++) rows.push([SYNC_WAIT, ctx, 7, 0]);
    for (let ctx = 1; ctx <= 5; ctx++) rows.push([SYNC_ACQUIRED, ctx, 7, 500]);
    const scene = buildTimelineScene(buildTimelineSpans(events(rows)));
    expect(scene.lanes).toHaveLength(1);
    expect(scene.lanes[0]).toMatchObject({ category: "sync", busyTicks: 500, activePercent: 100 });
    // Five overlapping waits at one depth need five tracks to stay sorted by start and by end.
    expect(scene.tracks[0]).toHaveLength(5);
  });

  it.each<{ name: string; rows: Ev[]; first: number; last: number; range: number }>([
    { name: "no spans", rows: [], first: 0, last: 1000, range: 1000 },
    {
      name: "spans within 10..40 use a 100-tick range from tick 10",
      rows: [
        [ENTER, 1, 1, 10],
        [EXIT, 1, 0, 40],
      ],
      first: 10,
      last: 110,
      range: 100,
    },
    {
      name: "a wide stream",
      rows: [
        [ENTER, 1, 1, 500],
        [EXIT, 1, 0, 9000],
      ],
      first: 500,
      last: 9000,
      range: 8500,
    },
  ])("tick range: $name", ({ rows, first, last, range }) => {
    const scene = buildTimelineScene(buildTimelineSpans(events(rows)));
    expect([scene.firstTick, scene.lastTick, scene.rangeTicks]).toEqual([first, last, range]);
  });

  it("keeps every track sorted by start and by end, markers apart", () => {
    const rows: Ev[] = [];
    let t = 0;
    for (let i = 0; i < 200; i++) {
      const ctx = i % 3;
      rows.push(
        [ENTER, ctx, i, t],
        [ENTER, ctx, i + 1, t + 2],
        [SLA_BREACH, ctx, i, t + 3],
        [EXIT, ctx, 0, t + 4],
        [EXIT, ctx, 0, t + 9],
      );
      rows.push([ISR_ENTER, (ctx + 1) % 3, 1, t + 1], [ISR_EXIT, (ctx + 1) % 3, 0, t + 6]);
      t += i % 7 === 0 ? 3 : 10;
    }
    const scene = buildTimelineScene(buildTimelineSpans(events(rows)));
    let total = 0;
    for (const laneTracks of scene.tracks) {
      for (const track of laneTracks) {
        total += track.spans.length;
        for (let k = 1; k < track.starts.length; k++) {
          expect(track.starts[k]).toBeGreaterThanOrEqual(track.ends[k - 1] as number);
        }
        for (const i of track.spans) expect(scene.spans.sla[i] === 1).toBe(track.markers);
      }
    }
    expect(total).toBe(scene.spans.length);
  });
});

describe("spans and scene built as the events arrive", () => {
  const stream = decodeStreamFallback(variedStream(400), true).events;
  const whole = buildTimelineSpans(stream, symbols, null);
  const wholeScene = buildTimelineScene(whole);

  it("has a fixture with every kind of span, nested deep, past 2^32 ticks", () => {
    expect(new Set(timelineSpanList(whole).map((s) => s.laneCategory))).toEqual(
      new Set(["task", "isr", "sync", "sleep"]),
    );
    expect(Math.max(...whole.depth)).toBeGreaterThan(3);
    expect(whole.sla).toContain(1);
    expect(whole.endTicks[whole.length - 1]).toBeGreaterThan(2 ** 32);
  });

  // Parts of one event put every span's opening and closing in different parts.
  it.each([1, 7, 100, 1000])("in parts of %i events gives exactly what all at once gives", (part) => {
    const n = stream.length;
    const spans = new TimelineSpansBuilder(n, symbols, null);
    const scene = new TimelineSceneBuilder();
    for (let from = 0; from < n; from += part) {
      const to = Math.min(n, from + part);
      const before = spans.length;
      spans.add(stream, from, to);
      scene.add(spans.spans(), before, spans.length, to / n);
    }
    expect(timelineSpanList(spans.spans())).toEqual(timelineSpanList(whole));
    expect(scene.finish(spans.spans())).toEqual(wholeScene);
  });

  // The widths are gathered as the spans arrive, in blocks that move as a track grows: 5,000 spans of
  // one lane and depth, of widths 0 to 3,999 ticks in no order.
  it.each([0, 40, 300, 2000, 3999])("finds every span at least %i ticks wide as a scan of its track does", (min) => {
    const rows: SpanRow[] = [];
    let t = 0;
    for (let i = 0; i < 5000; i++) {
      const width = (i * 2654435761) % 4000;
      rows.push(["a", 0, t, t + width]);
      t += width + (i % 3);
    }
    const track = buildTimelineScene(spansFrom(rows)).tracks[0]?.[0];
    if (!track) throw new Error("no track");
    expect(track.starts.length).toBe(5000);
    for (const [lo, hi] of [
      [0, 5000],
      [31, 2049],
      [1023, 1025],
    ] as const) {
      const found: number[] = [];
      widerThan(track, lo, hi, min, found);
      const scanned: number[] = [];
      for (let j = lo; j < hi; j++) if ((track.ends[j] as number) - (track.starts[j] as number) >= min) scanned.push(j);
      expect(found).toEqual(scanned);
    }
  });

  it("refuses more spans than it was sized for", () => {
    const builder = new TimelineSpansBuilder(1);
    expect(() =>
      builder.add(
        events([
          [ENTER, 1, 1, 0],
          [EXIT, 1, 0, 5],
          [ENTER, 1, 1, 6],
          [EXIT, 1, 0, 9],
        ]),
        0,
        4,
      ),
    ).toThrow(RangeError);
  });
});
