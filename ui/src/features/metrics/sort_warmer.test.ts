import { describe, expect, it } from "vitest";

import { METRIC_SORT_KEYS, buildMetricsIndex, prepareSort } from "../../model/analysis/metrics_rows.ts";
import { record } from "../../model/testing/records.ts";
import { warmSortOrders } from "./sort_warmer.ts";

/** An idle scheduler whose slots the test hands out one at a time. */
function idleSlots() {
  const queue: (() => void)[] = [];
  return {
    idle: (task: () => void) => void queue.push(task),
    pending: () => queue.length,
    runOne: () => queue.shift()?.(),
  };
}

const index = () =>
  buildMetricsIndex([
    record({ fn: "b", fnAddress: 2, totalCycles: 10 }),
    record({ fn: "a", fnAddress: 1, totalCycles: 30 }),
  ]);

const prepared = (i: ReturnType<typeof index>) => METRIC_SORT_KEYS.filter((k) => i.orders[k] !== undefined);

describe("warmSortOrders", () => {
  it("prepares one column's order per idle slot until every column has one", () => {
    const i = index();
    const slots = idleSlots();
    warmSortOrders(i, () => true, slots.idle);
    expect(prepared(i)).toEqual([]);
    for (let n = 1; n <= METRIC_SORT_KEYS.length; n++) {
      slots.runOne();
      expect(prepared(i)).toHaveLength(n);
    }
    expect(slots.pending()).toBe(0);
  });

  it("stops once the list is no longer the one shown", () => {
    const i = index();
    const slots = idleSlots();
    let shown = true;
    warmSortOrders(i, () => shown, slots.idle);
    slots.runOne();
    shown = false;
    slots.runOne();
    expect(prepared(i)).toHaveLength(1);
    expect(slots.pending()).toBe(0);
  });

  it.each([
    { name: "some orders kept", kept: METRIC_SORT_KEYS.slice(0, 3) },
    { name: "every order kept", kept: [...METRIC_SORT_KEYS] },
  ])("spends idle slots only on the orders missing: $name", ({ kept }) => {
    const i = index();
    for (const key of kept) prepareSort(i, key);
    const slots = idleSlots();
    warmSortOrders(i, () => true, slots.idle);
    let used = 0;
    while (slots.pending() > 0) {
      slots.runOne();
      used++;
    }
    expect(used).toBe(METRIC_SORT_KEYS.length - kept.length);
    expect(prepared(i)).toEqual([...METRIC_SORT_KEYS]);
  });
});
