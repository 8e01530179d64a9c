// The "metrics" view: the metrics table of the merged snapshot (the view host puts the inspector
// beside it). Choosing a row selects that edge and opens the inspector.

import { use, useCallback, useDeferredValue, useEffect } from "react";

import { selectSelectedRecord, selectViewSnapshot } from "../../core/selectors.ts";
import { useAction, useAppState, useStateNow } from "../../app/hooks.ts";
import { hasMetricsIndex, kDefaultSortKey, metricsIndexFor } from "../../model/analysis/metrics_rows.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { MetricsTable } from "./MetricsTable.tsx";
import { orderMade, warmSortOrders } from "./sort_warmer.ts";

const kNoRecords: readonly MetricRecord[] = [];

/** Record lists from this length on are first shown in a render of their own (see below). */
const kDeferredRecords = 4096;

export function MetricsView() {
  const select = useAction("function-select").run;
  // A large record list shown for the first time reaches the table in a render of its own, after the
  // one that shows the rest of the page (which keeps the table it had, or an empty busy one when the
  // view opens with the list): the first table of 65,535 records takes WebKit over 100 ms together
  // with the rest of the page. That render waits, suspended, until the order the table opens with
  // is made in steps of its own (30-50 ms in one piece). Small lists, and lists shown before (the
  // view opened again), are rendered at once.
  const current = useAppState(selectViewSnapshot);
  const deferred = useDeferredValue(current, null);
  const atOnce = current === null || current.records.length < kDeferredRecords || hasMetricsIndex(current.records);
  const dump = atOnce ? current : deferred;
  if (!atOnce && dump !== null && dump === current) {
    const index = metricsIndexFor(dump.records);
    if (index.orders[kDefaultSortKey] === undefined) use(orderMade(index, kDefaultSortKey));
  }
  const pending = dump !== current;
  const selected = useAppState(selectSelectedRecord);
  const unit = useAppState((s) => s.settings.unit);
  const onSelect = useCallback((record: MetricRecord) => void select({ record, open: true }), [select]);
  const records = dump?.records ?? kNoRecords;
  // Sort orders for the list shown, prepared while the page is idle until another list is shown,
  // whether this view is still open or not.
  const stateNow = useStateNow();
  useEffect(() => {
    if (records.length === 0) return;
    warmSortOrders(metricsIndexFor(records), () => selectViewSnapshot(stateNow())?.records === records);
  }, [records, stateNow]);
  return (
    <MetricsTable
      records={records}
      frequency={dump?.header.frequency ?? 0}
      selectedAddress={selected?.fnAddress ?? null}
      onSelect={onSelect}
      unit={unit}
      pending={pending}
    />
  );
}
