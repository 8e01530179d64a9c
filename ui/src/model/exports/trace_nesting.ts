// A check of the rule trace viewers hold complete events to: on each thread, any two "X" events are
// either disjoint (one may start where the other ends) or one lies inside the other. Times are
// compared exactly as a reader computes them (ts + dur in double precision).

interface CompleteEvent {
  ph: string;
  tid: number;
  pid: number;
  ts: number;
  dur: number;
  name: string;
}

function isComplete(e: unknown): e is CompleteEvent {
  if (typeof e !== "object" || e === null) return false;
  const r = e as Record<string, unknown>;
  return r.ph === "X" && typeof r.ts === "number" && typeof r.dur === "number";
}

/** One text per pair of events that overlap without nesting; empty when the trace nests. */
export function traceNestingViolations(traceEvents: readonly unknown[]): string[] {
  const byThread = new Map<string, CompleteEvent[]>();
  for (const e of traceEvents) {
    if (!isComplete(e)) continue;
    const key = `${e.pid}:${e.tid}`;
    const list = byThread.get(key) ?? [];
    list.push(e);
    byThread.set(key, list);
  }
  const problems: string[] = [];
  for (const [thread, list] of byThread) {
    list.sort((a, b) => a.ts - b.ts || b.ts + b.dur - (a.ts + a.dur));
    const open: CompleteEvent[] = [];
    for (const e of list) {
      while (
        open.length > 0 &&
        (open[open.length - 1] as CompleteEvent).ts + (open[open.length - 1] as CompleteEvent).dur <= e.ts
      )
        open.pop();
      const parent = open[open.length - 1];
      if (parent && parent.ts + parent.dur < e.ts + e.dur) {
        problems.push(
          `thread ${thread}: "${e.name}" at ${e.ts} overlaps "${parent.name}" ending at ${parent.ts + parent.dur}`,
        );
      }
      open.push(e);
    }
  }
  return problems;
}
