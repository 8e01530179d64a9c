// The "metrics" view: the metrics table of the merged snapshot with the inspector beside it.
// Choosing a row selects that edge and opens the inspector.

import { useCallback, useEffect } from "react";

import { selectSelectedRecord, selectViewSnapshot } from "../../core/selectors.ts";
import { useAppState, useStore } from "../../app/hooks.ts";
import { metricsIndexFor } from "../../model/analysis/metrics_rows.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { selectRecord } from "../budgets/budget_ops.ts";
import { WithInspector } from "../inspector/FunctionInspector.tsx";
import { MetricsTable } from "./MetricsTable.tsx";
import { warmSortOrders } from "./sort_warmer.ts";

const kNoRecords: readonly MetricRecord[] = [];

export function MetricsView() {
  const store = useStore();
  const dump = useAppState(selectViewSnapshot);
  const selected = useAppState(selectSelectedRecord);
  const unit = useAppState((s) => s.settings.unit);
  const onSelect = useCallback((record: MetricRecord) => store.setState((s) => selectRecord(s, record, true)), [store]);
  const records = dump?.records ?? kNoRecords;
  // Sort orders for the list shown, prepared while the page is idle until another list is shown.
  useEffect(
    () => warmSortOrders(metricsIndexFor(records), () => selectViewSnapshot(store.getState())?.records === records),
    [records, store],
  );
  return (
    <WithInspector>
      <MetricsTable
        records={records}
        frequency={dump?.header.frequency ?? 0}
        selectedAddress={selected?.fnAddress ?? null}
        onSelect={onSelect}
        unit={unit}
      />
    </WithInspector>
  );
}
