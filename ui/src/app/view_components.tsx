// The component of each view of the views table (core/view_table.ts). Each is a component without
// props that reads the store.

import type { ComponentType } from "react";

import { HistoryView } from "../features/history/HistoryView.tsx";
import type { ViewId } from "../core/view_table.ts";
import { useAppState } from "./hooks.ts";
import { BudgetsPanel } from "../features/budgets/BudgetsPanel.tsx";
import { JitterView } from "../features/jitter/JitterView.tsx";
import { MetricsView } from "../features/metrics/MetricsView.tsx";
import { TimelineView } from "../features/timeline/TimelineView.tsx";
import { WelcomeCard } from "../features/welcome/WelcomeCard.tsx";
import { CallTreeView } from "../features/calltree/CallTreeView.tsx";
import { WithInspector } from "../features/inspector/FunctionInspector.tsx";
import { CompareViewConnected } from "../features/compare/CompareView.tsx";
import { WcetView } from "../features/wcet/WcetView.tsx";

/** Views that show the welcome card until a snapshot is loaded. */
function needsSnapshot(View: ComponentType): ComponentType {
  return function SnapshotView() {
    const hasSnapshot = useAppState((s) => s.session.currentDump !== null);
    return hasSnapshot ? <View /> : <WelcomeCard />;
  };
}

/** Views with the function inspector beside them. */
function withInspector(View: ComponentType): ComponentType {
  return function ViewWithInspector() {
    return (
      <WithInspector>
        <View />
      </WithInspector>
    );
  };
}

export const VIEWS: Record<ViewId, ComponentType> = {
  metrics: needsSnapshot(withInspector(MetricsView)),
  timeline: TimelineView,
  calltree: needsSnapshot(withInspector(CallTreeView)),
  history: HistoryView,
  jitter: needsSnapshot(JitterView),
  budgets: BudgetsPanel,
  diff: CompareViewConnected,
  wcet: WcetView,
};
