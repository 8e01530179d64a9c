// The "Timeline" view of a loaded PROF-STREAM capture: header with the decode counters, zoom and
// pan controls, the swimlane canvas, the paged span table and the footer with legend and inspector.
// View state (zoom, pan, hover, pin, table page) lives here while the view is shown.

import { useCallback, useEffect, useMemo, useState } from "react";

import type { TimelineRequest } from "../../core/state.ts";
import type { TimelineScene } from "../../model/analysis/timeline_index.ts";
import type { DecodedStream } from "../../model/formats/records.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { formatCycles } from "../../model/text/units.ts";
import { NO_HIT } from "./hit_test.ts";
import type { TimelineHit } from "./hit_test.ts";
import type { TimelineTheme } from "./timeline_palette.ts";
import {
  hitIn,
  noSpansText,
  pinnedIndexIn,
  requestedView,
  shownSpan as shownSpanOf,
  togglePin,
  windowText,
} from "./selectors.ts";
import type { Hover, Pin } from "./selectors.ts";
import { SpanInspector } from "./SpanInspector.tsx";
import { SpanTable } from "./SpanTable.tsx";
import { SwimlaneCanvas } from "./SwimlaneCanvas.tsx";
import { TimelineControls } from "./TimelineControls.tsx";
import { TimelineLegend } from "./TimelineLegend.tsx";
import { pageOfSpan } from "./table.ts";
import type { TimelineView } from "./viewport.ts";
import { CANVAS_HEIGHT, INITIAL_VIEW, laneLayout, revealTicks, tickWindow } from "./viewport.ts";
import "./timeline.css";

export interface TimelineSwimlaneProps {
  stream: DecodedStream;
  /** The stream's spans, lanes and drawing index. */
  scene: TimelineScene;
  /** The current snapshot's clock in Hz; 0 without a snapshot. */
  frequency: number;
  unit: DisplayUnit;
  theme: TimelineTheme;
  /** A pending request of the timeline actions, and how to clear it once applied. */
  request?: TimelineRequest | null;
  onRequestHandled?: () => void;
}

export function TimelineSwimlane({
  stream,
  scene,
  frequency,
  unit,
  theme,
  request,
  onRequestHandled,
}: TimelineSwimlaneProps) {
  const [view, setView] = useState<TimelineView>(INITIAL_VIEW);
  const [hover, setHover] = useState<Hover>({ scene, hit: NO_HIT });
  const [pin, setPin] = useState<Pin | null>(null);
  const [page, setPage] = useState(0);

  // A request of the palette's timeline actions: applied once, then handed back.
  useEffect(() => {
    if (!request) return;
    setView((v) => requestedView(v, request));
    if (request === "reset") setPin(null);
    onRequestHandled?.();
  }, [request, onRequestHandled]);

  const formatTick = useCallback(
    (ticks: number) => formatCycles(Math.round(ticks), unit, frequency),
    [unit, frequency],
  );
  const hit = hitIn(hover, scene);
  const pinnedIndex = pinnedIndexIn(pin, scene);
  const win = tickWindow(scene, view);

  const onHover = useCallback((next: TimelineHit) => setHover({ scene, hit: next }), [scene]);
  const reset = useCallback(() => {
    setView(INITIAL_VIEW);
    setPin(null);
  }, []);
  const unpin = useCallback(() => setPin(null), []);
  const onClickSpan = useCallback(
    (index: number) => {
      if (index < 0 || index >= scene.spans.length) {
        setPin(null);
        return;
      }
      setPin((current) => togglePin(current, scene, index));
      setPage(pageOfSpan(index));
    },
    [scene],
  );
  // From the table: pin (or unpin) the span and bring it into the window.
  const onSelectRow = useCallback(
    (index: number) => {
      if (index < 0 || index >= scene.spans.length) return;
      const next = togglePin(pin, scene, index);
      setPin(next);
      if (next) setView((v) => revealTicks(scene, v, next.span.startTicks, next.span.endTicks));
    },
    [scene, pin],
  );

  const events = stream.events.length;
  const stats = stream.stats;
  const shownSpan = useMemo(() => shownSpanOf(pin, hit.span, scene), [pin, hit.span, scene]);
  const hasSpans = scene.spans.length > 0;
  const lanesScroll = laneLayout(CANVAS_HEIGHT, scene.lanes.length).contentHeight > CANVAS_HEIGHT;

  return (
    <section className="panel tl-panel" aria-labelledby="tl-title">
      <header className="panel-header">
        <div>
          <h2 id="tl-title" className="panel-title">
            Real-Time RTOS Swimlane &amp; Kernel Event Timeline (PROF-STREAM)
          </h2>
          <p className="panel-subtitle">
            {events.toLocaleString()} stream tokens decoded · Frames Valid: {stats.framesValid}/{stats.framesReceived} ·
            CRC Errors: {stats.framesCrcError} · Sequence Drops: {stats.droppedFrames}
          </p>
        </div>
        {hasSpans && (
          <TimelineControls range={scene} view={view} setView={setView} onReset={reset} formatTick={formatTick} />
        )}
      </header>

      {!hasSpans ? (
        <p className="tl-empty">{noSpansText(events)}</p>
      ) : (
        <>
          <div className="tl-viewline">
            <span className="mono" aria-live="polite">
              Canvas view: {windowText(win, formatTick)} · Zoom {view.zoom.toFixed(2)}×
            </span>
            {lanesScroll && (
              <span className="tl-scroll-hint">{scene.lanes.length} lanes · scroll the lanes to see them all</span>
            )}
            <span className="dim">
              Drag to select &amp; zoom region · Wheel to zoom at cursor · Middle-click or Shift+drag to pan ·
              Double-click to reset
            </span>
          </div>
          <SwimlaneCanvas
            scene={scene}
            view={view}
            theme={theme}
            hoveredSpan={hit.span}
            hoveredLane={hit.lane}
            pinnedSpan={pinnedIndex}
            formatTick={formatTick}
            onView={setView}
            onHover={onHover}
            onClickSpan={onClickSpan}
            onReset={reset}
            onUnpin={unpin}
          />
          <details className="tl-table-details">
            <summary>Timeline data table</summary>
            <p className="dim tl-table-note">
              All decoded spans, in decoder order, independent of the canvas view. Unmatched events and event types that
              do not produce spans are not shown. Durations use the decoder’s values, which have a minimum of one cycle.
              SLA breaches are event markers; their canvas width does not represent a measured duration.
            </p>
            <SpanTable
              spans={scene.spans}
              page={page}
              pinnedSpan={pinnedIndex}
              formatTick={formatTick}
              onPage={setPage}
              onSelect={onSelectRow}
            />
          </details>
        </>
      )}

      <footer className="tl-footer">
        <TimelineLegend />
        <SpanInspector span={shownSpan} pinned={pin !== null} formatTick={formatTick} />
      </footer>
    </section>
  );
}
