// The timeline's actions for the palette: zoom and reset the view of the loaded stream. The view
// keeps its own zoom and pan, so each action leaves a request that the view applies and clears.

import type { ActionSpec } from "../../core/actions.ts";
import type { AppState, TimelineRequest } from "../../core/state.ts";

const kNoStream = "Load a .stream or .stfr timeline first.";

function noStream(s: AppState): string | null {
  return s.session.streamData ? null : kNoStream;
}

function request(kind: TimelineRequest): ActionSpec["run"] {
  return (ctx) => ctx.store.setState((s) => ({ ...s, view: { ...s.view, active: "timeline", timelineRequest: kind } }));
}

export const timelineActions: ActionSpec[] = [
  {
    id: "timeline-zoom-in",
    group: "View",
    title: () => "Timeline: Zoom in",
    keywords: "swimlane zoom magnify",
    disabledReason: noStream,
    run: request("zoom-in"),
  },
  {
    id: "timeline-zoom-out",
    group: "View",
    title: () => "Timeline: Zoom out",
    keywords: "swimlane zoom",
    disabledReason: noStream,
    run: request("zoom-out"),
  },
  {
    id: "timeline-reset",
    group: "View",
    title: () => "Timeline: Reset view",
    keywords: "swimlane zoom pan unpin",
    disabledReason: noStream,
    run: request("reset"),
  },
];
