// Lanes and a drawing index over timeline spans. The index keeps each lane's spans in tracks: the
// spans of one lane and depth, split further so that the spans of a track never overlap, each track
// as typed arrays sorted by start. In a track the ends are then sorted too, so the spans in a tick
// window are found by two binary searches, and a run of spans too narrow to see can be skipped by a
// third. Each track also keeps the widest span under every node of a binary tree over its entries,
// so the spans wider than some width are found without visiting the narrow ones.
//
// Drawing puts depths 0, 1 and 2-and-deeper in three rows of a lane ("layers"); for each lane and
// layer a cover holds the union of its spans' intervals, so what is too narrow to draw one by one is
// drawn from one list per layer rather than one per track.

import type { TimelineLaneCategory, TimelineSpans } from "./timeline_spans.ts";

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
  /**
   * Max tree of the entries' tick widths (end - start): leaves at [size, size + entries), node i
   * holds the larger of nodes 2i and 2i + 1; size is a power of two.
   */
  readonly widest: Float32Array;
}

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
  const n = spans.length;
  const laneCount = spans.lanes.length;
  const laneOf = spans.lane;
  const starts = spans.startTicks;
  const ends = spans.endTicks;
  // Spans are grouped by lane and depth (markers apart, as depth -1): group ids in order of first
  // use, and per lane the group of each depth + 1.
  const groupOf = new Uint32Array(n);
  const groupSizes: number[] = [];
  const groupLane: number[] = [];
  const groupKey: number[] = [];
  const laneGroups: number[][] = Array.from({ length: laneCount }, () => []);
  const laneCounts = new Array<number>(laneCount).fill(0);
  let first = Infinity;
  let last = 0;
  for (let i = 0; i < n; i++) {
    const lane = laneOf[i] as number;
    laneCounts[lane] = (laneCounts[lane] as number) + 1;
    const key = spans.sla[i] === 1 ? -1 : (spans.depth[i] as number);
    const slots = laneGroups[lane] as number[];
    let group = slots[key + 1];
    if (group === undefined) {
      group = groupSizes.length;
      slots[key + 1] = group;
      groupSizes.push(0);
      groupLane.push(lane);
      groupKey.push(key);
    }
    groupOf[i] = group;
    groupSizes[group] = (groupSizes[group] as number) + 1;
    const s = starts[i] as number;
    const e = ends[i] as number;
    if (s < first) first = s;
    if (e > last) last = e;
  }
  const firstTick = n === 0 ? 0 : Math.max(0, first);
  const lastTick = n === 0 ? 1000 : Math.max(first + 100, last);
  const rangeTicks = n === 0 ? 1000 : Math.max(100, lastTick - firstTick);

  // Members of each group in output order, one array for all (a counting sort by group).
  const groups = groupSizes.length;
  const offsets = new Uint32Array(groups + 1);
  for (let g = 0; g < groups; g++) offsets[g + 1] = (offsets[g] as number) + (groupSizes[g] as number);
  const fill = offsets.slice(0, groups);
  const members = new Uint32Array(n);
  for (let i = 0; i < n; i++) {
    const g = groupOf[i] as number;
    members[fill[g] as number] = i;
    fill[g] = (fill[g] as number) + 1;
  }

  const tracks: TimelineTrack[][] = spans.lanes.map(() => []);
  // Shallowest depth first, markers last.
  const order = Array.from({ length: groups }, (_, g) => g).sort((a, b) =>
    (groupKey[a] as number) < 0 !== (groupKey[b] as number) < 0
      ? (groupKey[a] as number) < 0
        ? 1
        : -1
      : (groupKey[a] as number) - (groupKey[b] as number),
  );
  for (const g of order) {
    const key = groupKey[g] as number;
    splitIntoTracks(
      members.subarray(offsets[g] as number, offsets[g + 1] as number),
      starts,
      ends,
      groupLane[g] as number,
      key < 0 ? 0 : key,
      key < 0,
      tracks[groupLane[g] as number] as TimelineTrack[],
    );
  }

  const covers = tracks.map((laneTracks) => {
    const out: (TimelineCover | null)[] = [];
    for (let layer = 0; layer < DRAW_LAYERS; layer++)
      out.push(coverOf(laneTracks.filter((t) => !t.markers && drawLayerOf(t.depth) === layer)));
    return out;
  });
  const lanes: TimelineLane[] = spans.lanes.map((head, l) => {
    const busyTicks = busyLength(covers[l] as (TimelineCover | null)[]);
    return {
      id: head.id,
      name: head.name,
      category: head.category,
      spanCount: laneCounts[l] as number,
      busyTicks,
      activePercent: Math.min(100, (busyTicks / rangeTicks) * 100),
    };
  });
  return { spans, lanes, laneOf, tracks, covers, firstTick, lastTick, rangeTicks };
}

/**
 * Ticks covered by the union of a lane's layer covers, each interval at least one tick long like
 * the durations of its spans (ticks are whole numbers, so only a zero-length interval grows).
 */
function busyLength(covers: readonly (TimelineCover | null)[]): number {
  const sources = covers.filter((c): c is TimelineCover => c !== null);
  let total = 0;
  let runStart = 0;
  let runEnd = -Infinity;
  mergeByStart(sources, (cover, at) => {
    const start = cover.starts[at] as number;
    const end = Math.max(cover.ends[at] as number, start + 1);
    if (start > runEnd) {
      if (runEnd > runStart) total += runEnd - runStart;
      runStart = start;
      runEnd = end;
    } else if (end > runEnd) {
      runEnd = end;
    }
  });
  if (runEnd > runStart) total += runEnd - runStart;
  return total;
}

/** Visits the entries of sorted tracks in start order (a k-way merge; k is small). */
function mergeByStart<T extends { readonly starts: Float64Array }>(
  sources: readonly T[],
  visit: (track: T, at: number) => void,
): void {
  const heads = sources.map(() => 0);
  for (;;) {
    let pick = -1;
    let pickStart = Infinity;
    for (let k = 0; k < sources.length; k++) {
      const track = sources[k] as T;
      const at = heads[k] as number;
      if (at < track.starts.length && (track.starts[at] as number) < pickStart) {
        pick = k;
        pickStart = track.starts[at] as number;
      }
    }
    if (pick < 0) return;
    const at = heads[pick] as number;
    heads[pick] = at + 1;
    visit(sources[pick] as T, at);
  }
}

function coverOf(sources: readonly TimelineTrack[]): TimelineCover | null {
  if (sources.length === 0) return null;
  let total = 0;
  for (const track of sources) total += track.starts.length;
  // At most one interval per span: fill, then keep the part used.
  const starts = new Float64Array(total);
  const ends = new Float64Array(total);
  const spans = new Uint32Array(total);
  const members = new Uint32Array(total + 1);
  const single = new Uint8Array(total);
  let n = 0;
  let count = 0;
  let runEnd = -Infinity;
  // The longest reach of a span that starts where the open interval starts.
  let reachFromStart = -Infinity;
  const close = (): void => {
    if (n === 0) return;
    ends[n - 1] = runEnd;
    members[n] = count;
    single[n - 1] = reachFromStart >= runEnd ? 1 : 0;
  };
  mergeByStart(sources, (track, at) => {
    const s = track.starts[at] as number;
    const e = track.ends[at] as number;
    if (n > 0 && s < runEnd) {
      count++;
      if (e > runEnd) runEnd = e;
      if (s === starts[n - 1] && e > reachFromStart) reachFromStart = e;
      return;
    }
    close();
    count++;
    starts[n] = s;
    spans[n] = track.spans[at] as number;
    n++;
    runEnd = e;
    reachFromStart = e;
  });
  close();
  return {
    starts: starts.slice(0, n),
    ends: ends.slice(0, n),
    spans: spans.slice(0, n),
    members: members.slice(0, n + 1),
    single: single.slice(0, n),
  };
}

function trackOf(
  group: ArrayLike<number>,
  starts: Float64Array,
  ends: Float64Array,
  lane: number,
  depth: number,
  markers: boolean,
): TimelineTrack {
  const m = group.length;
  const trackStarts = new Float64Array(m);
  const trackEnds = new Float64Array(m);
  const trackSpans = new Uint32Array(m);
  for (let j = 0; j < m; j++) {
    const i = group[j] as number;
    trackStarts[j] = starts[i] as number;
    trackEnds[j] = ends[i] as number;
    trackSpans[j] = i;
  }
  let size = 1;
  while (size < m) size *= 2;
  const widest = new Float32Array(2 * size);
  for (let j = 0; j < m; j++) widest[size + j] = (trackEnds[j] as number) - (trackStarts[j] as number);
  for (let node = size - 1; node >= 1; node--)
    widest[node] = Math.max(widest[2 * node] as number, widest[2 * node + 1] as number);
  return { lane, depth, markers, starts: trackStarts, ends: trackEnds, spans: trackSpans, widest };
}

function collectWide(
  tree: Float32Array,
  node: number,
  nodeLo: number,
  nodeHi: number,
  lo: number,
  hi: number,
  min: number,
  out: number[],
): void {
  if (nodeHi <= lo || nodeLo >= hi || (tree[node] as number) < min) return;
  if (nodeHi - nodeLo === 1) {
    out.push(nodeLo);
    return;
  }
  const mid = (nodeLo + nodeHi) >>> 1;
  collectWide(tree, 2 * node, nodeLo, mid, lo, hi, min, out);
  collectWide(tree, 2 * node + 1, mid, nodeHi, lo, hi, min, out);
}

/**
 * Appends to `out`, in ascending order, the entries lo..hi-1 of `track` at least `min` ticks wide
 * (within float32 precision), visiting only the branches of the tree that hold one.
 */
export function widerThan(track: TimelineTrack, lo: number, hi: number, min: number, out: number[]): void {
  const size = track.widest.length >> 1;
  if (lo >= hi || size === 0) return;
  // Widths are stored rounded to float32: compare a little below `min` so none is missed.
  collectWide(track.widest, 1, 0, size, lo, hi, min * (1 - 1e-6), out);
}

/**
 * Splits the spans of one lane and depth (or the lane's markers) into non-overlapping tracks: in
 * start order, each span joins the first track whose last span has ended by its start, else opens a
 * new one. The spans of one context at one depth close in start order and never overlap, so most
 * groups arrive sorted and disjoint and become a single track as they are.
 */
function splitIntoTracks(
  group: Uint32Array,
  starts: Float64Array,
  ends: Float64Array,
  lane: number,
  depth: number,
  markers: boolean,
  out: TimelineTrack[],
): void {
  let sorted = true;
  let disjoint = true;
  for (let j = 1; j < group.length; j++) {
    const s = starts[group[j] as number] as number;
    const before = group[j - 1] as number;
    if (s < (starts[before] as number)) {
      sorted = false;
      break;
    }
    if (s < (ends[before] as number)) disjoint = false;
  }
  if (sorted && disjoint) {
    out.push(trackOf(group, starts, ends, lane, depth, markers));
    return;
  }
  const inOrder = Array.from(group);
  if (!sorted) inOrder.sort((a, b) => (starts[a] as number) - (starts[b] as number) || a - b);
  const builders: { lastEnd: number; members: number[] }[] = [];
  for (const i of inOrder) {
    const s = starts[i] as number;
    let track = builders.find((b) => b.lastEnd <= s);
    if (track === undefined) {
      track = { lastEnd: -Infinity, members: [] };
      builders.push(track);
    }
    track.members.push(i);
    track.lastEnd = ends[i] as number;
  }
  for (const b of builders) out.push(trackOf(b.members, starts, ends, lane, depth, markers));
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
