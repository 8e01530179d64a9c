// The "metrics" view: the metrics table of the merged snapshot (the view host puts the inspector
// beside it). Choosing a row selects that edge and opens the inspector.

import { useCallback } from "react";

import { selectSelectedRecord, selectViewSnapshot } from "../../core/selectors.ts";
import { useAction, useAppState } from "../../app/hooks.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { MetricsTable } from "./MetricsTable.tsx";

const kNoRecords: readonly MetricRecord[] = [];

export function MetricsView() {
  const select = useAction("function-select").run;
  const dump = useAppState(selectViewSnapshot);
  const selected = useAppState(selectSelectedRecord);
  const unit = useAppState((s) => s.settings.unit);
  const onSelect = useCallback((record: MetricRecord) => void select({ record, open: true }), [select]);
  return (
    <MetricsTable
      records={dump?.records ?? kNoRecords}
      frequency={dump?.header.frequency ?? 0}
      selectedAddress={selected?.fnAddress ?? null}
      onSelect={onSelect}
      unit={unit}
    />
  );
}
