// The timeline's actions for the palette: zoom and reset the view of the loaded stream. The view
// keeps its own zoom and pan, so each action leaves a request that the view applies and clears
// ("timeline-request-done").

import { defineAction } from "../../core/actions.ts";
import type { ActionContext } from "../../core/actions.ts";
import type { AppState, TimelineRequest } from "../../core/state.ts";

const kNoStream = "Load a .stream or .stfr timeline first.";

function noStream(s: AppState): string | null {
  return s.session.streamData ? null : kNoStream;
}

function request(kind: TimelineRequest): (ctx: ActionContext) => void {
  return (ctx) => ctx.store.setState((s) => ({ ...s, view: { ...s.view, active: "timeline", timelineRequest: kind } }));
}

export const timelineActions = [
  defineAction({
    id: "timeline-zoom-in",
    group: "View",
    title: () => "Timeline: Zoom in",
    keywords: "swimlane zoom magnify",
    paletteRank: 20,
    disabledReason: noStream,
    run: request("zoom-in"),
  }),
  defineAction({
    id: "timeline-zoom-out",
    group: "View",
    title: () => "Timeline: Zoom out",
    keywords: "swimlane zoom",
    paletteRank: 21,
    disabledReason: noStream,
    run: request("zoom-out"),
  }),
  defineAction({
    id: "timeline-reset",
    group: "View",
    title: () => "Timeline: Reset view",
    keywords: "swimlane zoom pan unpin",
    paletteRank: 22,
    disabledReason: noStream,
    run: request("reset"),
  }),
  defineAction({
    // The view has applied the request.
    id: "timeline-request-done",
    group: "View",
    title: () => "Timeline request applied",
    disabledReason: () => null,
    run: (ctx) =>
      ctx.store.setState((s) => (s.view.timelineRequest ? { ...s, view: { ...s.view, timelineRequest: null } } : s)),
  }),
];
