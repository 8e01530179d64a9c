// The workspace area's views by id. Each is a component without props that reads the store.

import type { ComponentType } from "react";

import { HistoryView } from "./HistoryView.tsx";
import type { ViewId } from "./state.ts";
import { useAppState } from "./store.ts";
import { TimelineView } from "../features/timeline/TimelineView.tsx";
import { WelcomeCard } from "../features/welcome/WelcomeCard.tsx";
import { CallTreeView } from "../features/calltree/CallTreeView.tsx";
import { CompareViewConnected } from "../features/compare/CompareView.tsx";
import { WcetView } from "../features/wcet/WcetView.tsx";

function Pending({ title }: { title: string }) {
  return (
    <section className="panel view-pending" aria-label={title}>
      <div className="panel-header">
        <h2 className="panel-title">{title}</h2>
      </div>
    </section>
  );
}

/** Views that show the welcome card until a snapshot is loaded. */
function needsSnapshot(View: ComponentType): ComponentType {
  return function SnapshotView() {
    const hasSnapshot = useAppState((s) => s.session.currentDump !== null);
    return hasSnapshot ? <View /> : <WelcomeCard />;
  };
}

export const VIEWS: Record<ViewId, ComponentType> = {
  metrics: needsSnapshot(() => <Pending title="Metrics" />),
  timeline: TimelineView,
  calltree: needsSnapshot(CallTreeView),
  history: HistoryView,
  jitter: needsSnapshot(() => <Pending title="Jitter" />),
  budgets: () => <Pending title="SLA Budgets" />,
  diff: CompareViewConnected,
  wcet: WcetView,
};
