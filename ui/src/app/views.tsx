// The workspace area's views by id. Each is a component without props that reads the store.

import type { ComponentType } from "react";

import { HistoryView } from "./HistoryView.tsx";
import type { ViewId } from "./state.ts";
import { useAppState } from "./store.ts";
import { WelcomeCard } from "../features/welcome/WelcomeCard.tsx";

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

function NoTimeline() {
  return (
    <section className="panel empty-panel" aria-label="Timeline">
      <h2 className="panel-title">No timeline loaded</h2>
      <p className="dim">
        PROF-BIN snapshots contain aggregated metrics, not timeline events. Load a .stream or .stfr file to inspect an
        RTOS timeline.
      </p>
    </section>
  );
}

export const VIEWS: Record<ViewId, ComponentType> = {
  metrics: needsSnapshot(() => <Pending title="Metrics" />),
  timeline: NoTimeline,
  calltree: needsSnapshot(() => <Pending title="Call Tree" />),
  history: HistoryView,
  jitter: needsSnapshot(() => <Pending title="Jitter" />),
  budgets: () => <Pending title="SLA Budgets" />,
  diff: () => <Pending title="Compare" />,
  wcet: () => <Pending title="Static WCET Comparison" />,
};
