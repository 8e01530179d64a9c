// Lanes and a drawing index over timeline spans. The index keeps each lane's spans in tracks: the
// spans of one lane and depth, split further so that the spans of a track never overlap, each track
// as typed arrays sorted by start. In a track the ends are then sorted too, so the spans in a tick
// window are found by two binary searches, and a run of spans too narrow to see can be skipped by a
// third. Each track also keeps the width of its widest span in every block of 32 entries and of
// 1,024, so the spans wider than some width are found without visiting most of the narrow ones.
//
// Drawing puts depths 0, 1 and 2-and-deeper in three rows of a lane ("layers"); for each lane and
// layer a cover holds the union of its spans' intervals, so what is too narrow to draw one by one is
// drawn from one list per layer rather than one per track.

import type { SpanLane, TimelineLaneCategory, TimelineSpans } from "./timeline_spans.ts";

export interface TimelineLane {
  readonly id: string;
  /** The first span's `laneName`. */
  readonly name: string;
  readonly category: TimelineLaneCategory;
  /** All its spans, SLA markers included. */
  readonly spanCount: number;
  /** Ticks covered by at least one of its spans (SLA markers aside): nested spans count once. */
  readonly busyTicks: number;
  /** busyTicks against the range of the whole timeline, at most 100. */
  readonly activePercent: number;
}

/** Spans of one lane and depth that never overlap, sorted by start (and so by end). */
export interface TimelineTrack {
  readonly lane: number;
  readonly depth: number;
  /** Tracks of SLA markers are kept apart so they are never folded into a task's spans. */
  readonly markers: boolean;
  readonly starts: Float64Array;
  readonly ends: Float64Array;
  /** Index of each entry in the span list. */
  readonly spans: Uint32Array;
  /** The largest tick width (end - start, rounded to float32) of each block of 32 entries. */
  readonly widest: Float32Array;
  /** The same of each block of 1,024 entries. */
  readonly widestOf1024: Float32Array;
}

/** Entries per block of `widest`, and per block of `widestOf1024` (log2). */
const kBlockShift = 5;
const kGroupShift = 10;

/** Depths 0, 1 and 2 and deeper are drawn in three layers. */
export const DRAW_LAYERS = 3;

export function drawLayerOf(depth: number): number {
  return depth < DRAW_LAYERS - 1 ? depth : DRAW_LAYERS - 1;
}

/**
 * The union of the intervals of one lane's spans in one layer (SLA markers aside): disjoint
 * intervals sorted by start, intervals that merely touch kept apart.
 */
export interface TimelineCover {
  readonly starts: Float64Array;
  readonly ends: Float64Array;
  /** A span of each interval: its first in start order. */
  readonly spans: Uint32Array;
  /** Spans merged into intervals 0..i-1 at index i (length intervals + 1). */
  readonly members: Uint32Array;
  /** 1 where one span covers the whole interval (nested spans inside it). */
  readonly single: Uint8Array;
}

/** The span columns the drawing index is built from. */
export type IndexedSpanColumns = Pick<TimelineSpans, "lane" | "depth" | "sla" | "startTicks" | "endTicks">;

/** A scene without its spans: what the index adds to them. */
export type TimelineIndex = Omit<TimelineScene, "spans" | "laneOf">;

export interface TimelineScene {
  readonly spans: TimelineSpans;
  readonly lanes: readonly TimelineLane[];
  /** Lane index of each span (the span list's own lane indices). */
  readonly laneOf: Uint16Array;
  /** Tracks per lane, shallowest depth first, markers after the spans. */
  readonly tracks: readonly (readonly TimelineTrack[])[];
  /** Per lane, the cover of each layer (null for a layer without spans). */
  readonly covers: readonly (readonly (TimelineCover | null)[])[];
  readonly firstTick: number;
  readonly lastTick: number;
  /** Ticks against which lane activity is measured: at least 100. */
  readonly rangeTicks: number;
}

/** Lanes (in order of each lane's first span), the tick range and the drawing index of `spans`. */
export function buildTimelineScene(spans: TimelineSpans): TimelineScene {
  const builder = new TimelineSceneBuilder();
  builder.add(spans, 0, spans.length);
  return builder.finish(spans);
}

/**
 * The spans of one lane and depth (markers apart) in output order, as they arrive, with the widths
 * of their blocks, and whether they are sorted by start and never overlap so far (then they are
 * one track as they are).
 */
class SpanGroup {
  starts = new Float64Array(64);
  ends = new Float64Array(64);
  spans = new Uint32Array(64);
  widest = new Float32Array(2);
  widestOf1024 = new Float32Array(1);
  length = 0;
  sortedAndDisjoint = true;

  /** `key`: the depth, or -1 for markers. */
  constructor(
    readonly lane: number,
    readonly key: number,
  ) {}

  /**
   * Appends a span. `progress` (0 to 1) is the share of the input read so far: a group out of room
   * takes at once the room it will likely need in the end, at least twice what it has.
   */
  push(span: number, start: number, end: number, progress: number): void {
    const n = this.length;
    if (n === this.starts.length)
      this.grow(Math.max(2 * n, progress < 1 ? Math.ceil(((n + 1) / progress) * 1.125) : 0));
    if (n > 0 && start < (this.ends[n - 1] as number)) this.sortedAndDisjoint = false;
    this.starts[n] = start;
    this.ends[n] = end;
    this.spans[n] = span;
    const width = Math.fround(end - start);
    const block = n >>> kBlockShift;
    if (width > (this.widest[block] as number)) this.widest[block] = width;
    const group = n >>> kGroupShift;
    if (width > (this.widestOf1024[group] as number)) this.widestOf1024[group] = width;
    this.length = n + 1;
  }

  private grow(capacity: number): void {
    const starts = new Float64Array(capacity);
    const ends = new Float64Array(capacity);
    const spans = new Uint32Array(capacity);
    const widest = new Float32Array(blocksOf(capacity, kBlockShift));
    const widestOf1024 = new Float32Array(blocksOf(capacity, kGroupShift));
    starts.set(this.starts);
    ends.set(this.ends);
    spans.set(this.spans);
    widest.set(this.widest);
    widestOf1024.set(this.widestOf1024);
    this.starts = starts;
    this.ends = ends;
    this.spans = spans;
    this.widest = widest;
    this.widestOf1024 = widestOf1024;
  }

  /** The group as one track. */
  track(depth: number, markers: boolean): TimelineTrack {
    const m = this.length;
    return {
      lane: this.lane,
      depth,
      markers,
      starts: this.starts.subarray(0, m),
      ends: this.ends.subarray(0, m),
      spans: this.spans.subarray(0, m),
      widest: this.widest.subarray(0, blocksOf(m, kBlockShift)),
      widestOf1024: this.widestOf1024.subarray(0, blocksOf(m, kGroupShift)),
    };
  }
}

/** Blocks of 2^shift entries that `entries` take. */
function blocksOf(entries: number, shift: number): number {
  return Math.ceil(entries / 2 ** shift);
}

/**
 * Builds the scene of spans that arrive in parts: each `add` takes the spans that follow the ones
 * added before, and `finish` gives what buildTimelineScene gives for all of them. The spans are
 * grouped by lane and depth as they arrive, so finishing leaves only the tracks that must be split,
 * the covers and the lanes.
 */
export class TimelineSceneBuilder {
  /** Groups in order of first use. */
  private readonly groups: SpanGroup[] = [];
  /** Per lane, the group of each depth + 1 (markers at 0). */
  private readonly laneGroups: number[][] = [];
  private readonly laneCounts: number[] = [];
  private first = Infinity;
  private last = 0;
  private count = 0;

  /**
   * Adds spans from..to-1 of `spans`, span i being span `base` + i of the span list, which follows
   * the spans added before. `progress` is the share of the input read so far (0 to 1): see
   * SpanGroup.push.
   */
  add(spans: IndexedSpanColumns, from: number, to: number, progress = 1, base = 0): void {
    const { groups, laneGroups, laneCounts } = this;
    const laneOf = spans.lane;
    const starts = spans.startTicks;
    const ends = spans.endTicks;
    const depths = spans.depth;
    const sla = spans.sla;
    let first = this.first;
    let last = this.last;
    for (let i = from; i < to; i++) {
      const lane = laneOf[i] as number;
      while (laneGroups.length <= lane) {
        laneGroups.push([]);
        laneCounts.push(0);
      }
      laneCounts[lane] = (laneCounts[lane] as number) + 1;
      const key = sla[i] === 1 ? -1 : (depths[i] as number);
      const slots = laneGroups[lane] as number[];
      let g = slots[key + 1];
      if (g === undefined) {
        g = groups.length;
        slots[key + 1] = g;
        groups.push(new SpanGroup(lane, key));
      }
      const s = starts[i] as number;
      const e = ends[i] as number;
      (groups[g] as SpanGroup).push(base + i, s, e, progress);
      if (s < first) first = s;
      if (e > last) last = e;
    }
    this.first = first;
    this.last = last;
    this.count += Math.max(0, to - from);
  }

  /** The scene of the spans added, which are all of `spans`. */
  finish(spans: TimelineSpans): TimelineScene {
    return { spans, laneOf: spans.lane, ...this.finishIndex(spans.lanes) };
  }

  /** The index of the spans added, whose lanes are `lanes` (the span list's). */
  finishIndex(lanesOfSpans: readonly SpanLane[]): TimelineIndex {
    const n = this.count;
    const { first, last, groups } = this;
    const firstTick = n === 0 ? 0 : Math.max(0, first);
    const lastTick = n === 0 ? 1000 : Math.max(first + 100, last);
    const rangeTicks = n === 0 ? 1000 : Math.max(100, lastTick - firstTick);

    const tracks: TimelineTrack[][] = lanesOfSpans.map(() => []);
    // Shallowest depth first, markers last.
    const order = Array.from({ length: groups.length }, (_, g) => g).sort((a, b) => {
      const ka = (groups[a] as SpanGroup).key;
      const kb = (groups[b] as SpanGroup).key;
      return ka < 0 !== kb < 0 ? (ka < 0 ? 1 : -1) : ka - kb;
    });
    for (const g of order) {
      const group = groups[g] as SpanGroup;
      const out = tracks[group.lane] as TimelineTrack[];
      const depth = group.key < 0 ? 0 : group.key;
      const markers = group.key < 0;
      if (group.sortedAndDisjoint) {
        // Kept as gathered: no copy.
        out.push(group.track(depth, markers));
      } else {
        splitIntoTracks(group, depth, markers, out);
      }
    }

    const covers = tracks.map((laneTracks) => {
      const out: (TimelineCover | null)[] = [];
      for (let layer = 0; layer < DRAW_LAYERS; layer++)
        out.push(coverOf(laneTracks.filter((t) => !t.markers && drawLayerOf(t.depth) === layer)));
      return out;
    });
    const lanes: TimelineLane[] = lanesOfSpans.map((head, l) => {
      const busyTicks = busyLength(covers[l] as (TimelineCover | null)[]);
      return {
        id: head.id,
        name: head.name,
        category: head.category,
        spanCount: this.laneCounts[l] ?? 0,
        busyTicks,
        activePercent: Math.min(100, (busyTicks / rangeTicks) * 100),
      };
    });
    return { lanes, tracks, covers, firstTick, lastTick, rangeTicks };
  }
}

/**
 * Ticks covered by the union of a lane's layer covers, each interval at least one tick long like
 * the durations of its spans (ticks are whole numbers, so only a zero-length interval grows).
 */
function busyLength(covers: readonly (TimelineCover | null)[]): number {
  const sources = covers.filter((c): c is TimelineCover => c !== null);
  const lists = sources.map((c) => c.starts);
  const heads = new Int32Array(sources.length);
  let total = 0;
  let runStart = 0;
  let runEnd = -Infinity;
  for (let k = nextByStart(lists, heads); k >= 0; k = nextByStart(lists, heads)) {
    const at = heads[k] as number;
    heads[k] = at + 1;
    const start = (lists[k] as Float64Array)[at] as number;
    const end = Math.max((sources[k] as TimelineCover).ends[at] as number, start + 1);
    if (start > runEnd) {
      if (runEnd > runStart) total += runEnd - runStart;
      runStart = start;
      runEnd = end;
    } else if (end > runEnd) {
      runEnd = end;
    }
  }
  if (runEnd > runStart) total += runEnd - runStart;
  return total;
}

/**
 * Of sorted lists of starts, each read up to its head, the list whose next entry comes first in
 * start order (the lowest list among equal starts), or -1 when every list is read (a k-way merge;
 * k is small).
 */
function nextByStart(lists: readonly Float64Array[], heads: Int32Array): number {
  let pick = -1;
  let pickStart = Infinity;
  for (let k = 0; k < lists.length; k++) {
    const list = lists[k] as Float64Array;
    const at = heads[k] as number;
    if (at < list.length && (list[at] as number) < pickStart) {
      pick = k;
      pickStart = list[at] as number;
    }
  }
  return pick;
}

function coverOf(sources: readonly TimelineTrack[]): TimelineCover | null {
  if (sources.length === 0) return null;
  if (sources.length === 1) {
    // A track's spans never overlap: each is an interval of its own, wholly its own.
    const track = sources[0] as TimelineTrack;
    const m = track.starts.length;
    const members = new Uint32Array(m + 1);
    for (let i = 0; i <= m; i++) members[i] = i;
    return { starts: track.starts, ends: track.ends, spans: track.spans, members, single: new Uint8Array(m).fill(1) };
  }
  let total = 0;
  for (const track of sources) total += track.starts.length;
  // At most one interval per span: room for all, of which only the part used is written.
  const starts = new Float64Array(total);
  const ends = new Float64Array(total);
  const spans = new Uint32Array(total);
  const members = new Uint32Array(total + 1);
  const single = new Uint8Array(total);
  const lists = sources.map((t) => t.starts);
  const heads = new Int32Array(sources.length);
  let n = 0;
  let count = 0;
  // Each interval opens at the entry that comes first in start order (the lowest track among equal
  // starts) and takes every entry that starts before its end, which grows as they join. A track's
  // entries never overlap, so their ends rise with their starts: the entries a track gives an
  // interval are a run found by searching, and the run's last end is its furthest reach.
  for (let first = nextByStart(lists, heads); first >= 0; first = nextByStart(lists, heads)) {
    const open = heads[first] as number;
    const s0 = (lists[first] as Float64Array)[open] as number;
    const track = sources[first] as TimelineTrack;
    starts[n] = s0;
    spans[n] = track.spans[open] as number;
    heads[first] = open + 1;
    count++;
    let runEnd = track.ends[open] as number;
    // The longest reach of an entry that starts where the interval starts.
    let reachFromStart = runEnd;
    for (let grew = true; grew;) {
      grew = false;
      for (let k = 0; k < sources.length; k++) {
        const list = lists[k] as Float64Array;
        const from = heads[k] as number;
        if (from >= list.length || (list[from] as number) >= runEnd) continue;
        const to = gallopTo(list, runEnd, from + 1, list.length);
        const trackEnds = (sources[k] as TimelineTrack).ends;
        heads[k] = to;
        count += to - from;
        if ((trackEnds[to - 1] as number) > runEnd) {
          runEnd = trackEnds[to - 1] as number;
          grew = true;
        }
        // Only entries of no length can share a start within a track.
        let sameStart = from - 1;
        while (sameStart + 1 < to && (list[sameStart + 1] as number) === s0) sameStart++;
        if (sameStart >= from && (trackEnds[sameStart] as number) > reachFromStart)
          reachFromStart = trackEnds[sameStart] as number;
      }
    }
    ends[n] = runEnd;
    members[n + 1] = count;
    single[n] = reachFromStart >= runEnd ? 1 : 0;
    n++;
  }
  return {
    starts: starts.subarray(0, n),
    ends: ends.subarray(0, n),
    spans: spans.subarray(0, n),
    members: members.subarray(0, n + 1),
    single: single.subarray(0, n),
  };
}

/**
 * The first index from `lo` whose value is >= `x` in sorted `values`, by galloping: the answer is
 * usually a few entries on, so doubling steps find its range before a binary search within it.
 */
export function gallopTo(values: Float64Array, x: number, lo: number, hi: number): number {
  let step = 1;
  let bound = lo;
  while (bound < hi && (values[bound] as number) < x) {
    lo = bound + 1;
    bound += step;
    step *= 2;
  }
  return lowerBound(values, x, lo, Math.min(bound, hi));
}

/** A track of entries sorted by start and by end, with the widths of its blocks. */
function trackOf(
  starts: Float64Array,
  ends: Float64Array,
  spans: Uint32Array,
  lane: number,
  depth: number,
  markers: boolean,
): TimelineTrack {
  const m = starts.length;
  const widest = new Float32Array(blocksOf(m, kBlockShift));
  const widestOf1024 = new Float32Array(blocksOf(m, kGroupShift));
  for (let j = 0; j < m; j++) {
    const width = Math.fround((ends[j] as number) - (starts[j] as number));
    if (width > (widest[j >>> kBlockShift] as number)) widest[j >>> kBlockShift] = width;
    if (width > (widestOf1024[j >>> kGroupShift] as number)) widestOf1024[j >>> kGroupShift] = width;
  }
  return { lane, depth, markers, starts, ends, spans, widest, widestOf1024 };
}

/** The track of the entries `members` (positions in `group`), in that order. */
function trackOfMembers(members: readonly number[], group: SpanGroup, depth: number, markers: boolean): TimelineTrack {
  const m = members.length;
  const starts = new Float64Array(m);
  const ends = new Float64Array(m);
  const spans = new Uint32Array(m);
  for (let j = 0; j < m; j++) {
    const at = members[j] as number;
    starts[j] = group.starts[at] as number;
    ends[j] = group.ends[at] as number;
    spans[j] = group.spans[at] as number;
  }
  return trackOf(starts, ends, spans, group.lane, depth, markers);
}

/**
 * Appends to `out`, in ascending order, the entries lo..hi-1 of `track` at least `min` ticks wide
 * (within float32 precision), visiting only the blocks that hold one.
 */
export function widerThan(track: TimelineTrack, lo: number, hi: number, min: number, out: number[]): void {
  // Widths are kept rounded to float32: compare a little below `min` so none is missed.
  const least = min * (1 - 1e-6);
  const { starts, ends, widest, widestOf1024 } = track;
  hi = Math.min(hi, starts.length);
  for (let group = lo >>> kGroupShift; group << kGroupShift < hi; group++) {
    if ((widestOf1024[group] as number) < least) continue;
    const blockEnd = Math.min(hi, (group + 1) << kGroupShift);
    for (let block = Math.max(lo, group << kGroupShift) >>> kBlockShift; block << kBlockShift < blockEnd; block++) {
      if ((widest[block] as number) < least) continue;
      const end = Math.min(blockEnd, (block + 1) << kBlockShift);
      for (let j = Math.max(lo, block << kBlockShift); j < end; j++) {
        if (Math.fround((ends[j] as number) - (starts[j] as number)) >= least) out.push(j);
      }
    }
  }
}

/**
 * Splits the spans of one lane and depth (or the lane's markers) that are not sorted and disjoint as
 * they came into non-overlapping tracks: in start order (output order among equal starts), each
 * span joins the first track whose last span has ended by its start, else opens a new one. (The
 * spans of one context at one depth close in start order and never overlap, so most groups arrive
 * sorted and disjoint and are one track as they are.)
 */
function splitIntoTracks(group: SpanGroup, depth: number, markers: boolean, out: TimelineTrack[]): void {
  const { starts, ends } = group;
  const inOrder = Array.from({ length: group.length }, (_, at) => at);
  inOrder.sort((a, b) => (starts[a] as number) - (starts[b] as number) || a - b);
  const builders: { lastEnd: number; members: number[] }[] = [];
  for (const at of inOrder) {
    const s = starts[at] as number;
    let track = builders.find((b) => b.lastEnd <= s);
    if (track === undefined) {
      track = { lastEnd: -Infinity, members: [] };
      builders.push(track);
    }
    track.members.push(at);
    track.lastEnd = ends[at] as number;
  }
  for (const b of builders) out.push(trackOfMembers(b.members, group, depth, markers));
}

/** First index in `values` (sorted ascending) whose value is >= `x`, searching from `lo`. */
export function lowerBound(values: Float64Array, x: number, lo = 0, hi = values.length): number {
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if ((values[mid] as number) < x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** First index in `values` (sorted ascending) whose value is > `x`, searching from `lo`. */
export function upperBound(values: Float64Array, x: number, lo = 0, hi = values.length): number {
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if ((values[mid] as number) <= x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
