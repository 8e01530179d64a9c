// The session stream's timeline, kept current: whenever the stream or the naming of its spans (the
// loaded symbols, the demo's tables) changes, the worker derives the timeline again and the store
// gets it; the view shows the previous one of the same stream meanwhile. An import sets a stream
// together with its timeline, which this leaves alone.

import type { ActionContext } from "../core/actions.ts";
import { isTimelineCurrent, selectSpanNaming } from "../core/selectors.ts";
import type { TimelineSource } from "../core/state.ts";
import { reportOperationError, errorText } from "./feedback.ts";

/** Starts keeping the timeline current; answers the function that stops it. */
export function watchTimeline(ctx: ActionContext): () => void {
  let pending: TimelineSource | null = null;
  const same = (a: TimelineSource | null, b: TimelineSource): boolean =>
    a !== null && a.stream === b.stream && a.symbols === b.symbols && a.taskNames === b.taskNames;

  const check = (): void => {
    const s = ctx.store.getState();
    const stream = s.session.streamData;
    if (stream === null) {
      pending = null;
      if (s.timeline.source !== null) ctx.store.setState((st) => ({ ...st, timeline: { scene: null, source: null } }));
      return;
    }
    if (isTimelineCurrent(s)) {
      pending = null;
      return;
    }
    const naming = selectSpanNaming(s);
    const source: TimelineSource = { stream, symbols: naming.symbols, taskNames: naming.taskNames };
    if (same(pending, source)) return;
    pending = source;
    ctx.services.worker.run("timeline-scene", { events: stream.events, naming }).then(
      (scene) => {
        if (pending !== source) return;
        pending = null;
        ctx.store.setState((st) => (st.session.streamData === stream ? { ...st, timeline: { scene, source } } : st));
      },
      (reason: unknown) => {
        if (pending !== source) return;
        pending = null;
        reportOperationError(ctx, "Timeline not drawn", errorText(reason), "Open the stream again.");
      },
    );
  };
  check();
  return ctx.store.subscribe(check);
}
