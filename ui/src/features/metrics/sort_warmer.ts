// Idle time after a snapshot arrives prepares the sort orders of every column, so the first click on a
// header only reads a kept order. Each idle slot spends about kSlotMs on it, in the orders' own
// bounded steps, and leaves the rest to the next slot. The work belongs to the record list, not to
// the view: leaving the view does not stop it; the list ceasing to be the one shown does. Orders are
// kept in the list's index, so a second start for the same list only prepares what is missing.
// (WebKit may lack requestIdleCallback: then a short timer.)

import { METRIC_SORT_KEYS, prepareSortSteps } from "../../model/analysis/metrics_rows.ts";
import type { MetricsIndex } from "../../model/analysis/metrics_rows.ts";

export type IdleScheduler = (task: () => void) => void;

export const whenIdle: IdleScheduler = (task) => {
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(task, { timeout: 1000 });
  else window.setTimeout(task, 50);
};

/** Milliseconds one idle slot goes on taking steps for. */
export const kSlotMs = 8;

/** Prepares the orders `index` lacks over idle slots, while `isCurrent()` holds. */
export function warmSortOrders(
  index: MetricsIndex,
  isCurrent: () => boolean,
  idle: IdleScheduler = whenIdle,
  now: () => number = () => performance.now(),
): void {
  const pending = METRIC_SORT_KEYS.filter((key) => index.orders[key] === undefined);
  let step: (() => boolean) | null = null;
  const slot = (): void => {
    const start = now();
    do {
      if (!isCurrent()) return;
      if (step === null) {
        const key = pending.shift();
        if (key === undefined) return;
        step = prepareSortSteps(index, key);
      }
      if (!step()) step = null;
    } while (now() - start < kSlotMs);
    if (step !== null || pending.length > 0) idle(slot);
  };
  if (pending.length > 0) idle(slot);
}
