// Idle time after a snapshot arrives prepares the sort orders of every column, one per idle slot, so
// the first click on a header only reads a kept order. The work belongs to the record list, not to
// the view: leaving the view does not stop it; the list ceasing to be the one shown does. Orders are
// kept in the list's index, so a second start for the same list only prepares what is missing.
// (WebKit may lack requestIdleCallback: then a short timer.)

import { METRIC_SORT_KEYS, prepareSort } from "../../model/analysis/metrics_rows.ts";
import type { MetricsIndex } from "../../model/analysis/metrics_rows.ts";

export type IdleScheduler = (task: () => void) => void;

export const whenIdle: IdleScheduler = (task) => {
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(task, { timeout: 1000 });
  else window.setTimeout(task, 50);
};

/** Prepares the orders `index` lacks, one per idle slot, while `isCurrent()` holds. */
export function warmSortOrders(index: MetricsIndex, isCurrent: () => boolean, idle: IdleScheduler = whenIdle): void {
  const pending = METRIC_SORT_KEYS.filter((key) => index.orders[key] === undefined);
  const step = (): void => {
    const key = pending.shift();
    if (key === undefined || !isCurrent()) return;
    prepareSort(index, key);
    if (pending.length > 0) idle(step);
  };
  if (pending.length > 0) idle(step);
}
