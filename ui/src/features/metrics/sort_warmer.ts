// Idle time after a snapshot arrives prepares the sort orders of every column, so the first click on a
// header only reads a kept order. Each idle slot takes the orders' own bounded steps while it has
// time left, and leaves the rest to the next slot. The work belongs to the record list, not to the
// view: leaving the view does not stop it; the list ceasing to be the one shown does. Orders are
// kept in the list's index, so a second start for the same list only prepares what is missing.
// A render that needs one order before it can show a list waits for `orderMade`, which takes the
// same steps over short tasks of its own.

import { METRIC_SORT_KEYS, prepareSortSteps } from "../../model/analysis/metrics_rows.ts";
import { kCompareStep } from "../../model/base/stepped_sort.ts";
import type { MetricSortKey, MetricsIndex } from "../../model/analysis/metrics_rows.ts";

/** The length of a slot where the engine has no idle callbacks (WebKit): a short timer's task. */
const kSlotMs = 8;

/** The time left of a slot of kSlotMs that starts now. */
function timerSlot(): () => number {
  const end = performance.now() + kSlotMs;
  return () => end - performance.now();
}

/** Where idle work runs: the slots, and the comparisons one step takes in them. */
export interface IdleSlots {
  /** Runs `task` in an idle slot; `remaining()` answers the milliseconds the slot has left. */
  readonly schedule: (task: (remaining: () => number) => void) => void;
  /** Comparisons per step; a slot overruns its time by at most one step. */
  readonly step: number;
}

/**
 * Where the engine reports its idle time (Chromium), its idle callbacks; their slots are often a few
 * milliseconds between frames, and steps of 32,768 comparisons (some 12 ms in Chromium) keep up with
 * a user who sorts soon after a load. Elsewhere (WebKit), short timer tasks with the sort's own
 * steps: the first run of a step of 32,768 takes WebKit 30-45 ms.
 */
export function engineIdleSlots(): IdleSlots {
  if (typeof window.requestIdleCallback === "function") {
    return {
      schedule: (task) =>
        window.requestIdleCallback((deadline) => task(() => deadline.timeRemaining()), { timeout: 1000 }),
      step: 1 << 15,
    };
  }
  return { schedule: (task) => window.setTimeout(() => task(timerSlot()), 50), step: kCompareStep };
}

/**
 * Takes `step` (which answers whether steps remain) while the time `remaining()` lasts; the last
 * step may overrun it by its own length. Answers whether steps remain.
 */
function takeSteps(step: () => boolean, remaining: () => number): boolean {
  for (;;) {
    if (!step()) return false;
    if (remaining() <= 0) return true;
  }
}

/** Prepares the orders `index` lacks over idle slots, while `isCurrent()` holds. */
export function warmSortOrders(
  index: MetricsIndex,
  isCurrent: () => boolean,
  slots: IdleSlots = engineIdleSlots(),
): void {
  const pending = METRIC_SORT_KEYS.filter((key) => index.orders[key] === undefined);
  let step: (() => boolean) | null = null;
  const next = (): boolean => {
    if (!isCurrent()) return false;
    if (step === null) {
      const key = pending.shift();
      if (key === undefined) return false;
      step = prepareSortSteps(index, key, slots.step);
    }
    if (!step()) step = null;
    return step !== null || pending.length > 0;
  };
  const slot = (remaining: () => number): void => {
    if (takeSteps(next, remaining)) slots.schedule(slot);
  };
  if (pending.length > 0) slots.schedule(slot);
}

/** Promises of `orderMade`, one per index and key. */
const made = new WeakMap<MetricsIndex, Map<MetricSortKey, Promise<void>>>();

/** Runs `task` in a task of its own, as soon as the event loop gets to it. */
export type TaskScheduler = (task: () => void) => void;

const nextTask: TaskScheduler = (task) => void setTimeout(task, 0);

/**
 * Resolves once the order of `key` for `index` is made: in its own steps, over short tasks, so that
 * a render needing it can wait for it while the window goes on drawing (the first order of 65,535
 * records takes WebKit 30-50 ms in one piece). Steps are shared with the idle warmer and with a sort
 * that needs the order at once; whichever comes first finishes it. One promise per index and key.
 */
export function orderMade(index: MetricsIndex, key: MetricSortKey, later: TaskScheduler = nextTask): Promise<void> {
  let byKey = made.get(index);
  if (byKey === undefined) made.set(index, (byKey = new Map()));
  let promise = byKey.get(key);
  if (promise === undefined) {
    promise = new Promise<void>((resolve) => {
      const step = prepareSortSteps(index, key);
      const task = (): void => {
        if (takeSteps(step, timerSlot())) later(task);
        else resolve();
      };
      later(task);
    });
    byKey.set(key, promise);
  }
  return promise;
}
