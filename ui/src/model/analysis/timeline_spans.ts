// Timeline spans from the events of a decoded PROF-STREAM: function spans per RTOS task, interrupt
// spans, waits on kernel sync objects, low-power sleeps and SLA breach markers. Opening and closing
// events are paired per context; whatever never closes is dropped. Pure: the same events, symbols and
// task names always give the same spans.

import { hex8 } from "../formats/prof_bin/reader.ts";
import { STREAM_EVENT } from "../formats/prof_stream/event_types.ts";
import type { StreamEventColumns } from "../formats/records.ts";
import { normalizeAddress } from "../symbols/symbol_map.ts";

export type TimelineLaneCategory = "task" | "isr" | "sync" | "sleep";

export interface TimelineSpan {
  /** "span-1", "span-2", ... in output order across all kinds. */
  readonly id: string;
  /** "ctx-{ctxId}" for task spans and SLA markers, else "isr-lane", "sync-lane" or "sleep-lane". */
  readonly laneId: string;
  readonly laneName: string;
  /** SLA markers are "task". */
  readonly laneCategory: TimelineLaneCategory;
  readonly label: string;
  readonly startTicks: number;
  readonly endTicks: number;
  /**
   * max(1, end - start) for spans; end - start for SLA markers (200 ticks, less when the marker was
   * clamped at tick 0), so start + duration never runs past the breach event.
   */
  readonly durationTicks: number;
  /** Nesting depth at opening within its context's stack; 0 for sync, sleep and SLA spans. */
  readonly depth: number;
  /** CSS hex fill colour. */
  readonly color: string;
  readonly isSlaBreach: boolean;
}

/** Names by address: a symbol map (normalised keys) or a table of the demo's own. */
export type SpanSymbols = ReadonlyMap<number, { readonly name: string }>;

/** Lane captions by context id (only the demo has them). */
export type TaskNames = ReadonlyMap<number, string>;

/** Task lane colours, chosen by context id modulo 7. */
export const TASK_LANE_COLORS: readonly string[] = [
  "#38bdf8",
  "#a78bfa",
  "#34d399",
  "#fbbf24",
  "#f472b6",
  "#60a5fa",
  "#2dd4bf",
];

export const ISR_LANE_ID = "isr-lane";
export const SYNC_LANE_ID = "sync-lane";
export const SLEEP_LANE_ID = "sleep-lane";
export const ISR_LANE_NAME = "Interrupts (ISR)";
export const SYNC_LANE_NAME = "Kernel Sync / Mutex";
export const SLEEP_LANE_NAME = "Low-Power / WFI";
export const ISR_COLOR = "#f97316";
export const SYNC_COLOR = "#eab308";
export const SLEEP_COLOR = "#64748b";
export const SLA_COLOR = "#ef4444";
export const SLA_LABEL_PREFIX = "SLA BREACH: ";
export const SLEEP_LABEL = "Tickless Sleep (WFI)";
/** Ticks an SLA marker reaches back from its event. */
export const SLA_MARKER_TICKS = 200;

/** "0x" and eight upper-case hex digits of the address as 32 bits. */
export const hexAddress = hex8;

/** The caption of a context's task lane. */
export function taskLaneName(ctxId: number, taskNames?: TaskNames | null): string {
  const given = taskNames?.get(ctxId);
  if (given !== undefined) return given;
  return ctxId === 0 ? "Bare-Metal / Main" : `Task #${ctxId}`;
}

/**
 * The name of a function address: its symbol under the raw address, else under the normalised one
 * (32 bits, bit 0 cleared, as symbol maps key Thumb addresses), else the address in hex.
 */
export function functionName(address: number, symbols?: SpanSymbols | null): string {
  if (symbols) {
    const raw = symbols.get(address);
    if (raw !== undefined) return raw.name;
    const normal = symbols.get(normalizeAddress(address));
    if (normal !== undefined) return normal.name;
  }
  return hexAddress(address);
}

/** A lane of the span list: its id and caption, its category and the fill of its spans. */
export interface SpanLane {
  readonly id: string;
  readonly name: string;
  readonly category: TimelineLaneCategory;
  /** Fill of the lane's spans; SLA markers are SLA_COLOR. */
  readonly color: string;
}

/**
 * Timeline spans as columns, one element per span in output order, with the lanes and labels they
 * index. `spanAt` gives span i as a record.
 */
export interface TimelineSpans {
  readonly length: number;
  /** In order of each lane's first span. */
  readonly lanes: readonly SpanLane[];
  readonly labels: readonly string[];
  readonly lane: Uint16Array;
  readonly label: Uint32Array;
  readonly depth: Uint32Array;
  readonly startTicks: Float64Array;
  readonly endTicks: Float64Array;
  /** 1 for an SLA breach marker. */
  readonly sla: Uint8Array;
}

export function spanLabel(spans: TimelineSpans, i: number): string {
  return spans.labels[spans.label[i] as number] as string;
}

export function spanColor(spans: TimelineSpans, i: number): string {
  return spans.sla[i] === 1 ? SLA_COLOR : (spans.lanes[spans.lane[i] as number] as SpanLane).color;
}

/** Span `i` as a record. */
export function spanAt(spans: TimelineSpans, i: number): TimelineSpan {
  const lane = spans.lanes[spans.lane[i] as number] as SpanLane;
  const startTicks = spans.startTicks[i] as number;
  const endTicks = spans.endTicks[i] as number;
  const isSlaBreach = spans.sla[i] === 1;
  return {
    id: `span-${i + 1}`,
    laneId: lane.id,
    laneName: lane.name,
    laneCategory: lane.category,
    label: spanLabel(spans, i),
    startTicks,
    endTicks,
    durationTicks: isSlaBreach ? endTicks - startTicks : Math.max(1, endTicks - startTicks),
    depth: spans.depth[i] as number,
    color: isSlaBreach ? SLA_COLOR : lane.color,
    isSlaBreach,
  };
}

/** Every span as a record, in output order. */
export function timelineSpanList(spans: TimelineSpans): TimelineSpan[] {
  return Array.from({ length: spans.length }, (_, i) => spanAt(spans, i));
}

/**
 * Span columns of a list of span records (tests and measurements): lanes in order of first use, a
 * lane's colour that of its first span that is not a marker.
 */
export function timelineSpansOf(list: readonly TimelineSpan[]): TimelineSpans {
  const builder = new SpanColumnsBuilder(list.length);
  const lanes = new Map<string, number>();
  const colors: string[] = [];
  for (const span of list) {
    let lane = lanes.get(span.laneId);
    if (lane === undefined) {
      lane = builder.addLane(span.laneId, span.laneName, span.laneCategory, span.color);
      lanes.set(span.laneId, lane);
      colors.push(span.isSlaBreach ? "" : span.color);
    } else if (colors[lane] === "" && !span.isSlaBreach) {
      colors[lane] = span.color;
    }
    builder.push(lane, builder.intern(span.label), span.depth, span.startTicks, span.endTicks, span.isSlaBreach);
  }
  const built = builder.columns();
  return {
    ...built,
    lanes: built.lanes.map((lane, i) => (colors[i] ? { ...lane, color: colors[i] as string } : lane)),
  };
}

/**
 * Accumulates span columns; sized once for at most `capacity` spans. The columns are allocated at
 * full size but only the room that spans use is ever written, so unused room takes no memory.
 */
class SpanColumnsBuilder {
  private n = 0;
  private readonly lanes: SpanLane[] = [];
  private readonly labels: string[] = [];
  private readonly labelIndex = new Map<string, number>();
  private readonly lane: Uint16Array;
  private readonly label: Uint32Array;
  private readonly depth: Uint32Array;
  private readonly startTicks: Float64Array;
  private readonly endTicks: Float64Array;
  private readonly sla: Uint8Array;

  constructor(capacity: number) {
    this.lane = new Uint16Array(capacity);
    this.label = new Uint32Array(capacity);
    this.depth = new Uint32Array(capacity);
    this.startTicks = new Float64Array(capacity);
    this.endTicks = new Float64Array(capacity);
    this.sla = new Uint8Array(capacity);
  }

  get length(): number {
    return this.n;
  }

  addLane(id: string, name: string, category: TimelineLaneCategory, color: string): number {
    this.lanes.push({ id, name, category, color });
    return this.lanes.length - 1;
  }

  intern(text: string): number {
    let index = this.labelIndex.get(text);
    if (index === undefined) {
      index = this.labels.length;
      this.labels.push(text);
      this.labelIndex.set(text, index);
    }
    return index;
  }

  push(lane: number, label: number, depth: number, start: number, end: number, sla: boolean): void {
    const i = this.n;
    if (i >= this.lane.length) throw new RangeError("timeline spans: more spans than the builder was sized for");
    this.n = i + 1;
    this.lane[i] = lane;
    this.label[i] = label;
    this.depth[i] = depth;
    this.startTicks[i] = start;
    this.endTicks[i] = end;
    this.sla[i] = sla ? 1 : 0;
  }

  /** The columns so far, viewing the builder's storage (the lane and label lists grow later). */
  columns(): TimelineSpans {
    const n = this.n;
    return {
      length: n,
      lanes: this.lanes,
      labels: this.labels,
      lane: this.lane.subarray(0, n),
      label: this.label.subarray(0, n),
      depth: this.depth.subarray(0, n),
      startTicks: this.startTicks.subarray(0, n),
      endTicks: this.endTicks.subarray(0, n),
      sla: this.sla.subarray(0, n),
    };
  }
}

/**
 * Label indices by a 32-bit key (an address, an IRQ number): a direct-mapped table of recent keys
 * in front of a Map, as most spans repeat a few keys and keys above 2^31 make slow Map keys.
 */
class LabelsByKey {
  private readonly keys = new Float64Array(1024).fill(-1);
  private readonly values = new Uint32Array(1024);
  private readonly all = new Map<number, number>();

  get(key: number): number | undefined {
    const slot = (key ^ (key >>> 10) ^ (key >>> 20)) & 1023;
    if (this.keys[slot] === key) return this.values[slot];
    const value = this.all.get(key);
    if (value !== undefined) {
      this.keys[slot] = key;
      this.values[slot] = value;
    }
    return value;
  }

  set(key: number, value: number): void {
    this.all.set(key, value);
  }
}

interface ContextState {
  readonly laneName: string;
  readonly color: string;
  /** Index of the context's task lane once it has a span, else -1. */
  lane: number;
  /** Open function spans as (address, start) pairs; the depth of an entry is its pair index. */
  readonly calls: number[];
  /** Open interrupt spans as (IRQ number, start) pairs. */
  readonly irqs: number[];
}

/** Events whose types close a span or are one (an upper bound of their spans). */
function closingEvents(types: Uint8Array): number {
  let n = 0;
  for (let i = 0; i < types.length; i++) {
    const t = types[i] as number;
    if (
      t === STREAM_EVENT.EXIT ||
      t === STREAM_EVENT.ISR_EXIT ||
      t === STREAM_EVENT.SYNC_ACQUIRED ||
      t === STREAM_EVENT.SLEEP_EXIT ||
      t === STREAM_EVENT.SLA_BREACH
    )
      n++;
  }
  return n;
}

/**
 * The spans of `events`, in the order in which each closing event (or marker event) occurs. Events
 * that do not pair up are skipped; nothing fails.
 */
export function buildTimelineSpans(
  events: StreamEventColumns,
  symbols?: SpanSymbols | null,
  taskNames?: TaskNames | null,
): TimelineSpans {
  const n = events.length;
  const builder = new TimelineSpansBuilder(closingEvents(events.eventType.subarray(0, n)), symbols, taskNames);
  builder.add(events, 0, n);
  return builder.spans();
}

/**
 * Builds the spans of a stream whose events arrive in parts: each `add` takes the events that
 * follow the ones added before, and the spans are those buildTimelineSpans gives for all the events
 * added so far (spans still open wait for their closing events).
 */
export class TimelineSpansBuilder {
  private readonly out: SpanColumnsBuilder;
  private readonly contexts: (ContextState | undefined)[] = [];
  // Label indices: of a function address, of an SLA marker's address, of an IRQ number, of a wait by
  // context and sync object. Many spans share few labels: each is made once.
  private readonly functionLabels = new LabelsByKey();
  private readonly slaLabels = new LabelsByKey();
  private readonly irqLabels = new LabelsByKey();
  private readonly waitLabels = new Map<number, number>();
  // Pending waits keyed by context and sync object: ctxId * 2^32 + payload, exact in a double.
  private readonly waits = new Map<number, number>();
  private sleepStart = -1;
  private isrLane = -1;
  private syncLane = -1;
  private sleepLane = -1;

  /**
   * `capacity`: at least the number of spans to come (the number of events to be added bounds it);
   * an `add` that would go past it throws.
   */
  constructor(
    capacity: number,
    private readonly symbols?: SpanSymbols | null,
    private readonly taskNames?: TaskNames | null,
  ) {
    this.out = new SpanColumnsBuilder(capacity);
  }

  /** Spans built so far. */
  get length(): number {
    return this.out.length;
  }

  /** The spans built so far, as views of the builder's columns. */
  spans(): TimelineSpans {
    return this.out.columns();
  }

  private context(ctxId: number): ContextState {
    let state = this.contexts[ctxId];
    if (state === undefined) {
      state = {
        laneName: taskLaneName(ctxId, this.taskNames),
        color: TASK_LANE_COLORS[ctxId % 7] as string,
        lane: -1,
        calls: [],
        irqs: [],
      };
      this.contexts[ctxId] = state;
    }
    return state;
  }

  private taskLane(ctxId: number, ctx: ContextState): number {
    if (ctx.lane < 0) ctx.lane = this.out.addLane(`ctx-${ctxId}`, ctx.laneName, "task", ctx.color);
    return ctx.lane;
  }

  /** Adds events from..to-1 of `events`; the events before `from` must have been added. */
  add(events: StreamEventColumns, from: number, to: number): void {
    const out = this.out;
    const { functionLabels, slaLabels, irqLabels, waitLabels, waits, symbols } = this;
    const types = events.eventType;
    const ctxIds = events.ctxId;
    const payloads = events.payload;
    const timestamps = events.timestampTicks;
    for (let i = from; i < to; i++) {
      const ticks = timestamps[i] as number;
      switch (types[i]) {
        case STREAM_EVENT.ENTER: {
          this.context(ctxIds[i] as number).calls.push(payloads[i] as number, ticks);
          break;
        }
        case STREAM_EVENT.EXIT: {
          const ctxId = ctxIds[i] as number;
          const ctx = this.context(ctxId);
          const calls = ctx.calls;
          if (calls.length === 0) break;
          // The innermost open call closes; the EXIT's own payload is not compared with it.
          const start = calls.pop() as number;
          const address = calls.pop() as number;
          let label = functionLabels.get(address);
          if (label === undefined) {
            label = out.intern(functionName(address, symbols));
            functionLabels.set(address, label);
          }
          out.push(this.taskLane(ctxId, ctx), label, calls.length >> 1, start, ticks, false);
          break;
        }
        case STREAM_EVENT.ISR_ENTER: {
          this.context(ctxIds[i] as number).irqs.push(payloads[i] as number, ticks);
          break;
        }
        case STREAM_EVENT.ISR_EXIT: {
          const irqs = this.context(ctxIds[i] as number).irqs;
          if (irqs.length === 0) break;
          const start = irqs.pop() as number;
          const irq = irqs.pop() as number;
          if (this.isrLane < 0) this.isrLane = out.addLane(ISR_LANE_ID, ISR_LANE_NAME, "isr", ISR_COLOR);
          let label = irqLabels.get(irq);
          if (label === undefined) {
            label = out.intern(`IRQ #${irq}`);
            irqLabels.set(irq, label);
          }
          out.push(this.isrLane, label, irqs.length >> 1, start, ticks, false);
          break;
        }
        case STREAM_EVENT.SYNC_WAIT: {
          waits.set((ctxIds[i] as number) * 4294967296 + (payloads[i] as number), ticks);
          break;
        }
        case STREAM_EVENT.SYNC_ACQUIRED: {
          const ctxId = ctxIds[i] as number;
          const payload = payloads[i] as number;
          const key = ctxId * 4294967296 + payload;
          const start = waits.get(key);
          if (start === undefined) break;
          waits.delete(key);
          let label = waitLabels.get(key);
          if (label === undefined) {
            label = out.intern(`Wait 0x${payload.toString(16).toUpperCase()} (${this.context(ctxId).laneName})`);
            waitLabels.set(key, label);
          }
          if (this.syncLane < 0) this.syncLane = out.addLane(SYNC_LANE_ID, SYNC_LANE_NAME, "sync", SYNC_COLOR);
          out.push(this.syncLane, label, 0, start, ticks, false);
          break;
        }
        case STREAM_EVENT.SLEEP_ENTER: {
          this.sleepStart = ticks;
          break;
        }
        case STREAM_EVENT.SLEEP_EXIT: {
          if (this.sleepStart < 0) break;
          if (this.sleepLane < 0) this.sleepLane = out.addLane(SLEEP_LANE_ID, SLEEP_LANE_NAME, "sleep", SLEEP_COLOR);
          out.push(this.sleepLane, out.intern(SLEEP_LABEL), 0, this.sleepStart, ticks, false);
          this.sleepStart = -1;
          break;
        }
        case STREAM_EVENT.SLA_BREACH: {
          const ctxId = ctxIds[i] as number;
          const ctx = this.context(ctxId);
          const address = payloads[i] as number;
          let label = slaLabels.get(address);
          if (label === undefined) {
            label = out.intern(SLA_LABEL_PREFIX + functionName(address, symbols));
            slaLabels.set(address, label);
          }
          out.push(this.taskLane(ctxId, ctx), label, 0, Math.max(0, ticks - SLA_MARKER_TICKS), ticks, true);
          break;
        }
        default:
          // SWITCH, EPOCH, DROP, SYNC, SYNC_RELEASE: no span.
          break;
      }
    }
  }
}
