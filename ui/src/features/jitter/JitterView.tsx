// The "jitter" view wired to the page state: choosing a box plot selects that edge without opening
// the inspector.

import { useCallback } from "react";

import { selectSelectedRecord, selectViewSnapshot } from "../../core/selectors.ts";
import { useAction, useAppState } from "../../app/hooks.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { JitterViewBody } from "./JitterViewBody.tsx";

const kNoRecords: readonly MetricRecord[] = [];

export function JitterView() {
  const select = useAction("function-select").run;
  const dump = useAppState(selectViewSnapshot);
  const selected = useAppState(selectSelectedRecord);
  const unit = useAppState((s) => s.settings.unit);
  const onSelect = useCallback((record: MetricRecord) => void select({ record, open: false }), [select]);
  return (
    <JitterViewBody
      records={dump?.records ?? kNoRecords}
      selected={selected}
      onSelect={onSelect}
      frequency={dump?.header.frequency ?? 0}
      unit={unit}
    />
  );
}
