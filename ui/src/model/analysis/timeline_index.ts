// Lanes and a drawing index over timeline spans. The index keeps each lane's spans in tracks: the
// spans of one lane and depth, split further so that the spans of a track never overlap, each track
// as typed arrays sorted by start. In a track the ends are then sorted too, so the spans in a tick
// window are found by two binary searches, and a run of spans too narrow to see can be skipped by a
// third.

import type { TimelineLaneCategory, TimelineSpan } from "./timeline_spans.ts";
import { ISR_LANE_ID, SLEEP_LANE_ID, SYNC_LANE_ID } from "./timeline_spans.ts";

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
}

export interface TimelineScene {
  readonly spans: readonly TimelineSpan[];
  readonly lanes: readonly TimelineLane[];
  /** Lane index of each span. */
  readonly laneOf: Uint16Array;
  /** Tracks per lane, shallowest depth first, markers after the spans. */
  readonly tracks: readonly (readonly TimelineTrack[])[];
  readonly firstTick: number;
  readonly lastTick: number;
  /** Ticks against which lane activity is measured: at least 100. */
  readonly rangeTicks: number;
}

function categoryOf(laneId: string): TimelineLaneCategory {
  if (laneId === ISR_LANE_ID) return "isr";
  if (laneId === SYNC_LANE_ID) return "sync";
  if (laneId === SLEEP_LANE_ID) return "sleep";
  return "task";
}

/** Lanes (in order of each lane's first span), the tick range and the drawing index of `spans`. */
export function buildTimelineScene(spans: readonly TimelineSpan[]): TimelineScene {
  const n = spans.length;
  const laneIds = new Map<string, number>();
  const laneFirst: TimelineSpan[] = [];
  const laneOf = new Uint16Array(n);
  // Per lane, its spans grouped by depth (markers apart) in output order.
  const groups: Map<number, number[]>[] = [];
  const counts: number[] = [];
  let first = Infinity;
  let last = 0;
  for (let i = 0; i < n; i++) {
    const span = spans[i] as TimelineSpan;
    let lane = laneIds.get(span.laneId);
    if (lane === undefined) {
      lane = laneFirst.length;
      laneIds.set(span.laneId, lane);
      laneFirst.push(span);
      groups.push(new Map());
      counts.push(0);
    }
    laneOf[i] = lane;
    counts[lane] = (counts[lane] as number) + 1;
    const key = span.isSlaBreach ? -1 : span.depth;
    const byDepth = groups[lane] as Map<number, number[]>;
    let group = byDepth.get(key);
    if (group === undefined) {
      group = [];
      byDepth.set(key, group);
    }
    group.push(i);
    if (span.startTicks < first) first = span.startTicks;
    if (span.endTicks > last) last = span.endTicks;
  }
  const firstTick = n === 0 ? 0 : Math.max(0, first);
  const lastTick = n === 0 ? 1000 : Math.max(first + 100, last);
  const rangeTicks = n === 0 ? 1000 : Math.max(100, lastTick - firstTick);

  const lanes: TimelineLane[] = [];
  const tracks: TimelineTrack[][] = [];
  for (let lane = 0; lane < laneFirst.length; lane++) {
    const laneTracks = buildTracks(lane, spans, groups[lane] as Map<number, number[]>);
    const busyTicks = busyLength(laneTracks);
    const head = laneFirst[lane] as TimelineSpan;
    lanes.push({
      id: head.laneId,
      name: head.laneName,
      category: categoryOf(head.laneId),
      spanCount: counts[lane] as number,
      busyTicks,
      activePercent: Math.min(100, (busyTicks / rangeTicks) * 100),
    });
    tracks.push(laneTracks);
  }
  return { spans, lanes, laneOf, tracks, firstTick, lastTick, rangeTicks };
}

/**
 * Ticks covered by the union of the non-marker tracks' spans, each at least one tick long like
 * their durations. Each track is sorted, so a merge of the tracks by start visits the spans in start
 * order.
 */
function busyLength(laneTracks: readonly TimelineTrack[]): number {
  const sources = laneTracks.filter((t) => !t.markers);
  const heads = sources.map(() => 0);
  let total = 0;
  let runStart = 0;
  let runEnd = -Infinity;
  for (;;) {
    let pick = -1;
    let pickStart = Infinity;
    for (let k = 0; k < sources.length; k++) {
      const track = sources[k] as TimelineTrack;
      const at = heads[k] as number;
      if (at < track.starts.length && (track.starts[at] as number) < pickStart) {
        pick = k;
        pickStart = track.starts[at] as number;
      }
    }
    if (pick < 0) break;
    const track = sources[pick] as TimelineTrack;
    const at = heads[pick] as number;
    heads[pick] = at + 1;
    const end = Math.max(track.ends[at] as number, pickStart + 1);
    if (pickStart > runEnd) {
      if (runEnd > runStart) total += runEnd - runStart;
      runStart = pickStart;
      runEnd = end;
    } else if (end > runEnd) {
      runEnd = end;
    }
  }
  if (runEnd > runStart) total += runEnd - runStart;
  return total;
}

interface TrackBuilder {
  lastEnd: number;
  members: number[];
}

/**
 * Splits one lane's spans into non-overlapping tracks per depth: in start order, each span joins
 * the first track of its depth (or of the markers) whose last span has ended by its start, else opens
 * a new one. The spans of one context at one depth close in start order and never overlap, so most
 * groups arrive sorted and fill a single track.
 */
function buildTracks(lane: number, spans: readonly TimelineSpan[], groups: Map<number, number[]>): TimelineTrack[] {
  const keys = [...groups.keys()].sort((a, b) => (a < 0 ? 1 : 0) - (b < 0 ? 1 : 0) || a - b);
  const out: TimelineTrack[] = [];
  for (const key of keys) {
    const group = groups.get(key) as number[];
    let sorted = true;
    for (let j = 1; j < group.length && sorted; j++) {
      if ((spans[group[j] as number] as TimelineSpan).startTicks < (spans[group[j - 1] as number] as TimelineSpan).startTicks) sorted = false;
    }
    if (!sorted) group.sort((a, b) => (spans[a] as TimelineSpan).startTicks - (spans[b] as TimelineSpan).startTicks || a - b);
    const builders: TrackBuilder[] = [];
    for (const i of group) {
      const span = spans[i] as TimelineSpan;
      let track: TrackBuilder | undefined;
      for (const candidate of builders) {
        if (candidate.lastEnd <= span.startTicks) {
          track = candidate;
          break;
        }
      }
      if (track === undefined) {
        track = { lastEnd: -Infinity, members: [] };
        builders.push(track);
      }
      track.members.push(i);
      track.lastEnd = span.endTicks;
    }
    for (const builder of builders) {
      const m = builder.members.length;
      const starts = new Float64Array(m);
      const ends = new Float64Array(m);
      const members = new Uint32Array(m);
      for (let j = 0; j < m; j++) {
        const i = builder.members[j] as number;
        const span = spans[i] as TimelineSpan;
        starts[j] = span.startTicks;
        ends[j] = span.endTicks;
        members[j] = i;
      }
      out.push({ lane, depth: key < 0 ? 0 : key, markers: key < 0, starts, ends, spans: members });
    }
  }
  return out;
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
