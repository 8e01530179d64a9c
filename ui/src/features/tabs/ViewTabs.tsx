// The row of view tabs. "wcet" has no tab: the palette and a static-estimate import reach it.

import { ChartColumn, GitCompare, GitFork, Layers, Table2 } from "lucide-react";
import type { ReactNode } from "react";

import { selectBreachedFunctions } from "../../core/selectors.ts";
import type { ViewId } from "../../core/state.ts";
import { useAppState, useStore } from "../../app/hooks.ts";

const TABS: readonly { view: ViewId; caption: string; tooltip: string; icon: ReactNode }[] = [
  { view: "metrics", caption: "Metrics", tooltip: "Runtime metrics and SLA table", icon: <Table2 size={14} /> },
  {
    view: "timeline",
    caption: "Timeline",
    tooltip: "RTOS swimlane timeline from PROF-STREAM",
    icon: <Layers size={14} />,
  },
  {
    view: "calltree",
    caption: "Call Tree",
    tooltip: "Caller hierarchy and self-cycle treemap",
    icon: <GitFork size={14} />,
  },
  {
    view: "history",
    caption: "History",
    tooltip: "Keep, label and compare session snapshots",
    icon: <ChartColumn size={14} />,
  },
  {
    view: "jitter",
    caption: "Jitter",
    tooltip: "Estimated timing spread, latency histograms and percentiles",
    icon: <ChartColumn size={14} />,
  },
  { view: "budgets", caption: "Budgets", tooltip: "Per-function SLA budgets and breach status", icon: null },
  {
    view: "diff",
    caption: "Compare",
    tooltip: "Baseline versus current regression comparison",
    icon: <GitCompare size={14} />,
  },
];

export function ViewTabs() {
  const store = useStore();
  const active = useAppState((s) => s.view.active);
  const breaches = useAppState(selectBreachedFunctions).length;
  return (
    <nav className="celqor-tabs" aria-label="Analysis views">
      {TABS.map((tab) => (
        <button
          key={tab.view}
          type="button"
          className={`tab-btn${active === tab.view ? " tab-active" : ""}`}
          title={tab.tooltip}
          aria-current={active === tab.view ? "page" : undefined}
          onClick={() => store.setState((s) => ({ ...s, view: { ...s.view, active: tab.view } }))}
        >
          {tab.icon && <span aria-hidden="true">{tab.icon}</span>}
          {tab.caption}
          {tab.view === "budgets" && breaches > 0 ? ` (${breaches})` : ""}
        </button>
      ))}
    </nav>
  );
}
