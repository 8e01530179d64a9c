// The row of view tabs: the views of the views table that have a tab, in its order. "wcet" has no
// tab: the palette and a static-estimate import reach it.

import { ChartColumn, GitCompare, GitFork, Layers, Table2 } from "lucide-react";
import type { ReactNode } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { selectBreachedFunctions } from "../../core/selectors.ts";
import { kTabViews } from "../../core/view_table.ts";
import type { ViewId } from "../../core/view_table.ts";

const kIcons: Partial<Record<ViewId, ReactNode>> = {
  metrics: <Table2 size={14} />,
  timeline: <Layers size={14} />,
  calltree: <GitFork size={14} />,
  history: <ChartColumn size={14} />,
  jitter: <ChartColumn size={14} />,
  diff: <GitCompare size={14} />,
};

type TabView = (typeof kTabViews)[number];

function Tab({ view, active, breaches }: { view: TabView; active: boolean; breaches: number }) {
  const show = useAction(`view-${view.id}`);
  const icon = kIcons[view.id];
  return (
    <button
      type="button"
      className={`tab-btn${active ? " tab-active" : ""}`}
      title={view.tab.tooltip}
      aria-current={active ? "page" : undefined}
      onClick={() => show.run()}
    >
      {icon && <span aria-hidden="true">{icon}</span>}
      {view.tab.caption}
      {view.id === "budgets" && breaches > 0 ? ` (${breaches})` : ""}
    </button>
  );
}

export function ViewTabs() {
  const active = useAppState((s) => s.view.active);
  const breaches = useAppState(selectBreachedFunctions).length;
  return (
    <nav className="celqor-tabs" aria-label="Analysis views">
      {kTabViews.map((view) => (
        <Tab key={view.id} view={view} active={active === view.id} breaches={breaches} />
      ))}
    </nav>
  );
}
