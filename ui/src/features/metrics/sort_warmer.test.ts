import { describe, expect, it } from "vitest";

import {
  METRIC_SORT_KEYS,
  buildMetricsIndex,
  prepareSortSteps,
  sortMetrics,
} from "../../model/analysis/metrics_rows.ts";
import { kCompareStep } from "../../model/base/stepped_sort.ts";
import type { MetricsIndex } from "../../model/analysis/metrics_rows.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { record } from "../../model/testing/records.ts";
import { orderMade, warmSortOrders } from "./sort_warmer.ts";

/**
 * An idle scheduler whose slots the test hands out one at a time. By default a slot has no time
 * left after its first step, so each slot takes exactly one step; `long` slots never run out.
 */
function idleSlots(long = false) {
  const queue: ((remaining: () => number) => void)[] = [];
  return {
    idle: { schedule: (task: (remaining: () => number) => void) => void queue.push(task), step: kCompareStep },
    pending: () => queue.length,
    runOne: () => queue.shift()?.(() => (long ? Infinity : 0)),
  };
}

const small = () =>
  buildMetricsIndex([
    record({ fn: "b", fnAddress: 2, totalCycles: 10 }),
    record({ fn: "a", fnAddress: 1, totalCycles: 30 }),
  ]);

const prepared = (i: MetricsIndex) => METRIC_SORT_KEYS.filter((k) => i.orders[k] !== undefined);

describe("warmSortOrders", () => {
  it("prepares every column's order, one step per slot when steps are slow", () => {
    const i = small();
    const slots = idleSlots();
    warmSortOrders(i, () => true, slots.idle);
    expect(prepared(i)).toEqual([]);
    let used = 0;
    while (slots.pending() > 0) {
      const before = prepared(i).length;
      slots.runOne();
      used++;
      expect(prepared(i).length - before).toBeLessThanOrEqual(1);
    }
    expect(prepared(i)).toEqual([...METRIC_SORT_KEYS]);
    expect(used).toBeGreaterThanOrEqual(METRIC_SORT_KEYS.length);
  });

  it("goes on within a slot while its time lasts", () => {
    const i = small();
    const slots = idleSlots(true);
    warmSortOrders(i, () => true, slots.idle);
    slots.runOne();
    expect(prepared(i)).toEqual([...METRIC_SORT_KEYS]);
    expect(slots.pending()).toBe(0);
  });

  // Names of a large list are ordered over several slots, into the order a plain stable sort makes.
  it("orders a long list of names over several slots", () => {
    const names = Array.from({ length: 6000 }, (_, k) => `fn_${(k * 7919) % 4001}${k % 3 === 0 ? "A" : "a"}`);
    const records: MetricRecord[] = names.map((functionName, k) => record({ functionName, fnAddress: k }));
    const warmed = buildMetricsIndex(records);
    const slots = idleSlots();
    warmSortOrders(warmed, () => true, slots.idle);
    let slotsForNames = 0;
    while (warmed.orders.functionName === undefined && slots.pending() > 0) {
      slots.runOne();
      slotsForNames++;
    }
    expect(slotsForNames).toBeGreaterThan(1);
    const rows = records.map((_, k) => k);
    const collator = new Intl.Collator();
    const by = (sign: number) => (a: number, b: number) =>
      sign * collator.compare(names[a] as string, names[b] as string) || a - b;
    expect(sortMetrics(warmed, rows, "functionName", false)).toEqual([...rows].sort(by(1)));
    expect(sortMetrics(warmed, rows, "functionName", true)).toEqual([...rows].sort(by(-1)));
  });

  // A numeric key is ordered one pass over the records per step, into the order made at once.
  it("orders a numeric key in several steps", () => {
    const cycles = Array.from({ length: 5000 }, (_, k) => ((k * 7919) % 4001) * (k % 5 === 0 ? 1e6 : 1.5));
    const records: MetricRecord[] = cycles.map((maxCycles, k) => record({ fnAddress: k, maxCycles }));
    const stepped = buildMetricsIndex(records);
    const step = prepareSortSteps(stepped, "maxCycles");
    let steps = 1;
    while (step()) steps++;
    expect(steps).toBeGreaterThan(1);
    const rows = records.map((_, k) => k);
    for (const descending of [false, true]) {
      expect(sortMetrics(stepped, rows, "maxCycles", descending)).toEqual(
        sortMetrics(buildMetricsIndex(records), rows, "maxCycles", descending),
      );
    }
  });

  it("a sort that needs an order being made finishes it, and the warmer goes on with the next", () => {
    const names = Array.from({ length: 3000 }, (_, k) => `n${(k * 613) % 1999}`);
    const records: MetricRecord[] = names.map((functionName, k) => record({ functionName, fnAddress: k }));
    const i = buildMetricsIndex(records);
    const slots = idleSlots();
    warmSortOrders(i, () => true, slots.idle);
    slots.runOne();
    slots.runOne();
    expect(i.orders.functionName).toBeUndefined();
    const rows = records.map((_, k) => k);
    const collator = new Intl.Collator();
    const want = [...rows].sort((a, b) => collator.compare(names[a] as string, names[b] as string) || a - b);
    expect(sortMetrics(i, rows, "functionName", false)).toEqual(want);
    while (slots.pending() > 0) slots.runOne();
    expect(prepared(i)).toEqual([...METRIC_SORT_KEYS]);
    expect(sortMetrics(i, rows, "functionName", false)).toEqual(want);
  });

  it("stops once the list is no longer the one shown", () => {
    const i = small();
    const slots = idleSlots();
    let shown = true;
    warmSortOrders(i, () => shown, slots.idle);
    while (prepared(i).length === 0) slots.runOne();
    shown = false;
    slots.runOne();
    expect(prepared(i)).toHaveLength(1);
    expect(slots.pending()).toBe(0);
  });

  const slotsToWarm = (i: MetricsIndex) => {
    const slots = idleSlots();
    warmSortOrders(i, () => true, slots.idle);
    let used = 0;
    while (slots.pending() > 0) {
      slots.runOne();
      used++;
    }
    return used;
  };

  it("spends no idle slot when every order is kept", () => {
    const i = small();
    for (const key of METRIC_SORT_KEYS) sortMetrics(i, [], key, false);
    expect(slotsToWarm(i)).toBe(0);
  });

  it("spends idle slots only on the orders missing", () => {
    const i = small();
    const keptKeys = METRIC_SORT_KEYS.slice(0, 3);
    for (const key of keptKeys) sortMetrics(i, [], key, false);
    const kept = keptKeys.map((key) => i.orders[key]);
    expect(slotsToWarm(i)).toBeLessThan(slotsToWarm(small()));
    keptKeys.forEach((key, k) => expect(i.orders[key]).toBe(kept[k]));
    expect(prepared(i)).toEqual([...METRIC_SORT_KEYS]);
  });
});

describe("orderMade", () => {
  const names = Array.from({ length: 20000 }, (_, k) => `fn_${(k * 7919) % 10007}`);
  const records: MetricRecord[] = names.map((functionName, k) => record({ functionName, fnAddress: k }));
  // Tasks the test runs itself, in order.
  const tasks = () => {
    const queue: (() => void)[] = [];
    return { later: (task: () => void) => void queue.push(task), queue };
  };

  it("resolves once the order is made, over tasks of its own, into the order a sort makes", async () => {
    const i = buildMetricsIndex(records);
    const { later, queue } = tasks();
    let resolved = false;
    const made = orderMade(i, "functionName", later).then(() => (resolved = true));
    expect(orderMade(i, "functionName", later)).toBe(orderMade(i, "functionName"));
    expect(i.orders.functionName).toBeUndefined();
    while (queue.length > 0) queue.shift()?.();
    await made;
    expect(resolved).toBe(true);
    const rows = records.map((_, k) => k);
    expect(sortMetrics(i, rows, "functionName", false)).toEqual(
      sortMetrics(buildMetricsIndex(records), rows, "functionName", false),
    );
  });

  it("resolves when a sort made the order meanwhile", async () => {
    const i = buildMetricsIndex(records);
    const { later, queue } = tasks();
    const made = orderMade(i, "callerName", later);
    sortMetrics(i, [], "callerName", false);
    queue.shift()?.();
    await made;
    expect(queue).toHaveLength(0);
  });
});
