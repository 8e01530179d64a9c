// Timeline spans as Chrome trace-event JSON, which Perfetto and the Chrome trace viewer open: one
// process, one thread per timeline lane, one complete ("X") event per span.
//
// Trace viewers require the complete events of one thread to nest (each either inside or after the
// other). Spans of one lane do not always do so: SLA breach markers reach 200 ticks back over the
// functions they flag, interrupts of several contexts share a lane, and one context can wait on two
// sync objects at once. So:
// - SLA markers are thread-scoped instant events at the breach itself (their end tick);
// - sync waits get one thread per context (the context named in the span label);
// - any span that still cannot nest on its lane's thread moves to an overflow thread of that lane,
//   named "{lane} (2)", "(3)" ...; the lanes themselves keep ids 1, 2, 3 ... in order of first use.
// Times are microseconds (ticks × 1,000,000 / frequency) on a grid of 2^-16 µs, so that sums and
// differences of written values are exact: a span ending where the next begins ends at exactly that
// value once read back, instead of overlapping it by a rounding step. Without a frequency the raw
// tick counts are written.

export type TraceLaneCategory = "task" | "isr" | "sync" | "sleep";

/** The fields of a timeline span that the trace is written from. */
export interface TraceSpan {
  label: string;
  laneId: string;
  laneName: string;
  laneCategory: TraceLaneCategory;
  startTicks: number;
  endTicks: number;
  durationTicks: number;
  isSlaBreach: boolean;
}

export type TraceEvent =
  | { name: string; ph: "M"; pid: 1; tid: number; args: { name: string } }
  | { name: string; cat: string; ph: "X"; pid: 1; tid: number; ts: number; dur: number }
  | { name: string; cat: string; ph: "i"; s: "t"; pid: 1; tid: number; ts: number; args: { sla_breach: true } };

export interface TraceDocument {
  traceEvents: TraceEvent[];
  displayTimeUnit: "ns";
}

const kGrid = 65536;
const kSyncLabel = /^Wait 0x[0-9A-Fa-f]+ \((.*)\)$/s;

/** Converts ticks to written microseconds (or raw ticks without a usable frequency). */
function timeConverter(frequency: number): (ticks: number) => number {
  if (!(Number.isFinite(frequency) && frequency > 0)) return (ticks) => ticks;
  const scale = (1_000_000 * kGrid) / frequency;
  return (ticks) => Math.round(ticks * scale) / kGrid;
}

interface Thread {
  name: string;
  tid: number;
  /** Open end times per track; track 0 is this thread, later tracks are overflow threads. */
  tracks: number[][];
  overflowTids: number[];
}

/** The lane key and name of a span's thread: sync waits split by the waiting context. */
function threadOf(span: TraceSpan): { key: string; name: string } {
  if (span.laneCategory === "sync") {
    const m = kSyncLabel.exec(span.label);
    if (m) return { key: `${span.laneId}\u0000${m[1]}`, name: `${span.laneName} · ${m[1]}` };
  }
  return { key: span.laneId, name: span.laneName };
}

/** The trace document of `spans`; `frequency` in Hz, 0 when unknown. */
export function buildPerfettoTrace(spans: readonly TraceSpan[], frequency: number): TraceDocument {
  const toUs = timeConverter(frequency);
  const threads = new Map<string, Thread>();
  const threadOfSpan: Thread[] = new Array(spans.length);
  const ts = new Float64Array(spans.length);
  const end = new Float64Array(spans.length);
  for (let i = 0; i < spans.length; i++) {
    const span = spans[i] as TraceSpan;
    const { key, name } = threadOf(span);
    let thread = threads.get(key);
    if (!thread) {
      thread = { name, tid: threads.size + 1, tracks: [[]], overflowTids: [] };
      threads.set(key, thread);
    }
    threadOfSpan[i] = thread;
    if (span.isSlaBreach) {
      ts[i] = toUs(span.endTicks);
    } else {
      ts[i] = toUs(span.startTicks);
      end[i] = toUs(span.startTicks + span.durationTicks);
    }
  }

  // Place each complete event on the first track of its thread where it nests: walk the spans by
  // start (longer first on equal starts), keeping per track the stack of enclosing ends.
  const order: number[] = [];
  for (let i = 0; i < spans.length; i++) if (!(spans[i] as TraceSpan).isSlaBreach) order.push(i);
  order.sort((a, b) => (ts[a] as number) - (ts[b] as number) || (end[b] as number) - (end[a] as number) || a - b);
  const track = new Int32Array(spans.length);
  for (const i of order) {
    const thread = threadOfSpan[i] as Thread;
    const start = ts[i] as number;
    const stop = end[i] as number;
    let placed = -1;
    for (let t = 0; t < thread.tracks.length && placed < 0; t++) {
      const open = thread.tracks[t] as number[];
      while (open.length > 0 && (open[open.length - 1] as number) <= start) open.pop();
      if (open.length === 0 || (open[open.length - 1] as number) >= stop) {
        open.push(stop);
        placed = t;
      }
    }
    if (placed < 0) {
      thread.tracks.push([stop]);
      placed = thread.tracks.length - 1;
    }
    track[i] = placed;
  }

  const events: TraceEvent[] = [{ name: "process_name", ph: "M", pid: 1, tid: 0, args: { name: "Celqor" } }];
  for (const thread of threads.values())
    events.push({ name: "thread_name", ph: "M", pid: 1, tid: thread.tid, args: { name: thread.name } });
  let nextTid = threads.size + 1;
  for (const thread of threads.values()) {
    for (let t = 1; t < thread.tracks.length; t++) {
      thread.overflowTids.push(nextTid);
      events.push({ name: "thread_name", ph: "M", pid: 1, tid: nextTid, args: { name: `${thread.name} (${t + 1})` } });
      nextTid++;
    }
  }

  for (let i = 0; i < spans.length; i++) {
    const span = spans[i] as TraceSpan;
    const thread = threadOfSpan[i] as Thread;
    if (span.isSlaBreach) {
      events.push({
        name: span.label,
        cat: span.laneCategory,
        ph: "i",
        s: "t",
        pid: 1,
        tid: thread.tid,
        ts: ts[i] as number,
        args: { sla_breach: true },
      });
      continue;
    }
    const t = track[i] as number;
    events.push({
      name: span.label,
      cat: span.laneCategory,
      ph: "X",
      pid: 1,
      tid: t === 0 ? thread.tid : (thread.overflowTids[t - 1] as number),
      ts: ts[i] as number,
      dur: (end[i] as number) - (ts[i] as number),
    });
  }
  return { traceEvents: events, displayTimeUnit: "ns" };
}

/** The trace as compact JSON text. */
export function exportPerfettoTrace(spans: readonly TraceSpan[], frequency: number): string {
  return JSON.stringify(buildPerfettoTrace(spans, frequency));
}
