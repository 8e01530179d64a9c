// The "timeline" view: the swimlane of the session's event stream, or the "No timeline loaded"
// panel while there is none. A stream's timeline is derived in the worker; until its first is ready
// (a demo session's, a moment) the view says so.

import type { AppState } from "../../core/state.ts";
import { useCallback } from "react";

import { selectTimelineScene } from "../../core/selectors.ts";
import { useAction, useAppState } from "../../app/hooks.ts";
import { TimelineSwimlane } from "./TimelineSwimlane.tsx";

const selectStream = (s: AppState) => s.session.streamData;
const selectFrequency = (s: AppState) => s.session.currentDump?.header.frequency ?? 0;
const selectUnit = (s: AppState) => s.settings.unit;
const selectTheme = (s: AppState) => s.settings.theme;
const selectRequest = (s: AppState) => s.view.timelineRequest ?? null;

export function NoTimeline() {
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

export function TimelineView() {
  const stream = useAppState(selectStream);
  const frequency = useAppState(selectFrequency);
  const unit = useAppState(selectUnit);
  const theme = useAppState(selectTheme);
  const scene = useAppState(selectTimelineScene);
  const request = useAppState(selectRequest);
  const done = useAction("timeline-request-done").run;
  const onRequestHandled = useCallback(() => void done(), [done]);
  if (!stream) return <NoTimeline />;
  if (!scene) {
    return (
      <section className="panel empty-panel" aria-label="Timeline" aria-busy="true">
        <p className="dim">Building the timeline…</p>
      </section>
    );
  }
  return (
    <TimelineSwimlane
      stream={stream}
      scene={scene}
      frequency={frequency}
      unit={unit}
      theme={theme}
      request={request}
      onRequestHandled={onRequestHandled}
    />
  );
}
