// The page's views: the one table that the state's view id, the view tabs, the palette's "Go to"
// entries and the view host (app/view_components.tsx) read. In palette order; the tabs keep the
// same order.

export interface ViewSpec {
  readonly id: string;
  /** The long label, as in "Go to {label}". */
  readonly label: string;
  /** The tab's caption and tooltip; null for a view without a tab (the palette and an import reach it). */
  readonly tab: { readonly caption: string; readonly tooltip: string } | null;
}

export const kViews = [
  { id: "metrics", label: "Metrics", tab: { caption: "Metrics", tooltip: "Runtime metrics and SLA table" } },
  {
    id: "timeline",
    label: "Timeline",
    tab: { caption: "Timeline", tooltip: "RTOS swimlane timeline from PROF-STREAM" },
  },
  {
    id: "calltree",
    label: "Call Tree",
    tab: { caption: "Call Tree", tooltip: "Caller hierarchy and self-cycle treemap" },
  },
  {
    id: "history",
    label: "Snapshot History",
    tab: { caption: "History", tooltip: "Keep, label and compare session snapshots" },
  },
  {
    id: "jitter",
    label: "Jitter",
    tab: { caption: "Jitter", tooltip: "Estimated timing spread, latency histograms and percentiles" },
  },
  {
    id: "budgets",
    label: "SLA Budgets",
    tab: { caption: "Budgets", tooltip: "Per-function SLA budgets and breach status" },
  },
  {
    id: "diff",
    label: "Differential Regression",
    tab: { caption: "Compare", tooltip: "Baseline versus current regression comparison" },
  },
  { id: "wcet", label: "Static WCET Comparison", tab: null },
] as const satisfies readonly ViewSpec[];

export type ViewId = (typeof kViews)[number]["id"];

/** The views that have a tab, in tab order. */
export const kTabViews = kViews.filter((v) => v.tab !== null);
