// The function inspector as the views host it: the selected record of the merged snapshot while the
// inspector is open, with its budget edit and close wired to the page state.

import { useCallback } from "react";
import type { ReactNode } from "react";

import {
  selectSelectedRecord,
  selectStaticEstimateFor,
  selectStaticWcet,
  selectViewSnapshot,
} from "../../core/selectors.ts";
import { useAction, useAppState } from "../../app/hooks.ts";
import { FunctionInspectorView } from "./FunctionInspectorView.tsx";

export function FunctionInspector() {
  const close = useAction("inspector-close").run;
  const setBudget = useAction("budget-set-for-address").run;
  const open = useAppState((s) => s.view.inspectorOpen);
  const record = useAppState(selectSelectedRecord);
  const dump = useAppState(selectViewSnapshot);
  const unit = useAppState((s) => s.settings.unit);
  const staticRow = useAppState((s) => selectStaticEstimateFor(s, selectSelectedRecord(s)));
  const analysisClockHz = useAppState((s) => selectStaticWcet(s).analysisClockHz);
  const onClose = useCallback(() => void close(), [close]);
  const onUpdateBudget = useCallback(
    (fnAddress: number, cycles: number) => void setBudget({ fnAddress, cycles }),
    [setBudget],
  );
  if (!open || record === null || dump === null) return null;
  return (
    <FunctionInspectorView
      record={record}
      records={dump.records}
      frequency={dump.header.frequency}
      unit={unit}
      staticRow={staticRow}
      analysisClockHz={analysisClockHz}
      onClose={onClose}
      onUpdateBudget={onUpdateBudget}
    />
  );
}

/** A view with the inspector beside it (below it on narrow windows). */
export function WithInspector({ children }: { children: ReactNode }) {
  return (
    <div className="inspector-layout">
      <div className="inspector-layout-main">{children}</div>
      <FunctionInspector />
    </div>
  );
}
