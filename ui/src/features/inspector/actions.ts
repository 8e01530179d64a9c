// The selection and the function inspector: choosing an edge in a view (with or without opening the
// inspector), inspecting a function from the palette, and closing the inspector.

import { defineAction } from "../../core/actions.ts";
import type { AppState } from "../../core/state.ts";
import type { MetricRecord } from "../../model/formats/records.ts";

/** Remembers `record` as the selected one; `open` also opens the inspector. */
export function selectRecord(s: AppState, record: MetricRecord, open: boolean): AppState {
  const inspectorOpen = open || s.view.inspectorOpen;
  if (s.view.selected === record && s.view.inspectorOpen === inspectorOpen) return s;
  return { ...s, view: { ...s.view, selected: record, inspectorOpen } };
}

export function closeInspector(s: AppState): AppState {
  return s.view.inspectorOpen ? { ...s, view: { ...s.view, inspectorOpen: false } } : s;
}

export const inspectorActions = [
  defineAction({
    id: "function-select",
    group: "Action",
    title: () => "Select function",
    disabledReason: () => null,
    run: (ctx, choice: { record: MetricRecord; open: boolean }) =>
      ctx.store.setState((s) => selectRecord(s, choice.record, choice.open)),
  }),
  defineAction({
    // The palette's function entries: the metrics view with that edge in the inspector.
    id: "function-inspect",
    group: "Action",
    title: () => "Inspect function",
    disabledReason: () => null,
    run: (ctx, record: MetricRecord) =>
      ctx.store.setState((s) => ({ ...s, view: { active: "metrics", selected: record, inspectorOpen: true } })),
  }),
  defineAction({
    id: "inspector-close",
    group: "Action",
    title: () => "Close the function inspector",
    disabledReason: () => null,
    run: (ctx) => ctx.store.setState(closeInspector),
  }),
];
