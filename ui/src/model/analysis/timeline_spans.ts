// Timeline spans from the events of a decoded PROF-STREAM: function spans per RTOS task, interrupt
// spans, waits on kernel sync objects, low-power sleeps and SLA breach markers. Opening and closing
// events are paired per context; whatever never closes is dropped. Pure: the same events, symbols and
// task names always give the same spans.

import { hex8 } from "../formats/prof_bin/reader.ts";
import { STREAM_EVENT } from "../formats/prof_stream/event_types.ts";
import type { StreamEvent } from "../formats/records.ts";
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

interface ContextState {
  readonly laneId: string;
  readonly laneName: string;
  readonly color: string;
  /** Open function spans as (address, start) pairs; the depth of an entry is its pair index. */
  readonly calls: number[];
  /** Open interrupt spans as (IRQ number, start) pairs. */
  readonly irqs: number[];
}

/**
 * The spans of `events`, in the order in which each closing event (or marker event) occurs. Events
 * that do not pair up are skipped; nothing fails.
 */
export function buildTimelineSpans(
  events: readonly StreamEvent[],
  symbols?: SpanSymbols | null,
  taskNames?: TaskNames | null,
): TimelineSpan[] {
  const spans: TimelineSpan[] = [];
  const contexts: (ContextState | undefined)[] = [];
  const names = new Map<number, string>();
  // Pending waits keyed by context and sync object: ctxId * 2^32 + payload, exact in a double.
  const waits = new Map<number, number>();
  let sleepStart = -1;

  const context = (ctxId: number): ContextState => {
    let state = contexts[ctxId];
    if (state === undefined) {
      state = {
        laneId: `ctx-${ctxId}`,
        laneName: taskLaneName(ctxId, taskNames),
        color: TASK_LANE_COLORS[ctxId % 7] as string,
        calls: [],
        irqs: [],
      };
      contexts[ctxId] = state;
    }
    return state;
  };
  // Many calls share few addresses: each name is looked up once.
  const nameOf = (address: number): string => {
    let name = names.get(address);
    if (name === undefined) {
      name = functionName(address, symbols);
      names.set(address, name);
    }
    return name;
  };
  const emit = (
    laneId: string,
    laneName: string,
    laneCategory: TimelineLaneCategory,
    label: string,
    startTicks: number,
    endTicks: number,
    durationTicks: number,
    depth: number,
    color: string,
    isSlaBreach: boolean,
  ): void => {
    spans.push({
      id: `span-${spans.length + 1}`,
      laneId,
      laneName,
      laneCategory,
      label,
      startTicks,
      endTicks,
      durationTicks,
      depth,
      color,
      isSlaBreach,
    });
  };

  for (let i = 0; i < events.length; i++) {
    const ev = events[i] as StreamEvent;
    const ticks = ev.timestampTicks;
    switch (ev.eventType) {
      case STREAM_EVENT.ENTER: {
        context(ev.ctxId).calls.push(ev.payload, ticks);
        break;
      }
      case STREAM_EVENT.EXIT: {
        const ctx = context(ev.ctxId);
        const calls = ctx.calls;
        if (calls.length === 0) break;
        // The innermost open call closes; the EXIT's own payload is not compared with it.
        const start = calls.pop() as number;
        const address = calls.pop() as number;
        emit(
          ctx.laneId,
          ctx.laneName,
          "task",
          nameOf(address),
          start,
          ticks,
          Math.max(1, ticks - start),
          calls.length >> 1,
          ctx.color,
          false,
        );
        break;
      }
      case STREAM_EVENT.ISR_ENTER: {
        context(ev.ctxId).irqs.push(ev.payload, ticks);
        break;
      }
      case STREAM_EVENT.ISR_EXIT: {
        const irqs = context(ev.ctxId).irqs;
        if (irqs.length === 0) break;
        const start = irqs.pop() as number;
        const irq = irqs.pop() as number;
        emit(
          ISR_LANE_ID,
          ISR_LANE_NAME,
          "isr",
          `IRQ #${irq}`,
          start,
          ticks,
          Math.max(1, ticks - start),
          irqs.length >> 1,
          ISR_COLOR,
          false,
        );
        break;
      }
      case STREAM_EVENT.SYNC_WAIT: {
        waits.set(ev.ctxId * 4294967296 + ev.payload, ticks);
        break;
      }
      case STREAM_EVENT.SYNC_ACQUIRED: {
        const key = ev.ctxId * 4294967296 + ev.payload;
        const start = waits.get(key);
        if (start === undefined) break;
        waits.delete(key);
        const label = `Wait 0x${ev.payload.toString(16).toUpperCase()} (${context(ev.ctxId).laneName})`;
        emit(
          SYNC_LANE_ID,
          SYNC_LANE_NAME,
          "sync",
          label,
          start,
          ticks,
          Math.max(1, ticks - start),
          0,
          SYNC_COLOR,
          false,
        );
        break;
      }
      case STREAM_EVENT.SLEEP_ENTER: {
        sleepStart = ticks;
        break;
      }
      case STREAM_EVENT.SLEEP_EXIT: {
        if (sleepStart < 0) break;
        emit(
          SLEEP_LANE_ID,
          SLEEP_LANE_NAME,
          "sleep",
          SLEEP_LABEL,
          sleepStart,
          ticks,
          Math.max(1, ticks - sleepStart),
          0,
          SLEEP_COLOR,
          false,
        );
        sleepStart = -1;
        break;
      }
      case STREAM_EVENT.SLA_BREACH: {
        const ctx = context(ev.ctxId);
        const start = Math.max(0, ticks - SLA_MARKER_TICKS);
        emit(
          ctx.laneId,
          ctx.laneName,
          "task",
          SLA_LABEL_PREFIX + nameOf(ev.payload),
          start,
          ticks,
          ticks - start,
          0,
          SLA_COLOR,
          true,
        );
        break;
      }
      default:
        // SWITCH, EPOCH, DROP, SYNC, SYNC_RELEASE: no span.
        break;
    }
  }
  return spans;
}
