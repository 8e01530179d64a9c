// The "Timeline" view of a loaded PROF-STREAM capture: header with the decode counters, zoom and
// pan controls, the swimlane canvas, the paged span table and the footer with legend and inspector.
// View state (zoom, pan, hover, pin, table page) lives here while the view is shown.

import { RotateCcw, ZoomIn, ZoomOut } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";

import type { TimelineRequest } from "../../core/state.ts";

import type { TimelineScene } from "../../model/analysis/timeline_index.ts";
import { spanAt } from "../../model/analysis/timeline_spans.ts";
import type { TimelineSpan } from "../../model/analysis/timeline_spans.ts";
import type { DecodedStream } from "../../model/formats/records.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { formatCycles } from "../../model/text/units.ts";
import { NO_HIT } from "./hit_test.ts";
import type { TimelineHit } from "./hit_test.ts";
import type { TimelineTheme } from "./timeline_palette.ts";
import { SpanInspector } from "./SpanInspector.tsx";
import { SpanTable } from "./SpanTable.tsx";
import { SwimlaneCanvas } from "./SwimlaneCanvas.tsx";
import { pageOfSpan } from "./table.ts";
import type { TimelineView } from "./viewport.ts";
import {
  BUTTON_ZOOM_STEP,
  CANVAS_HEIGHT,
  INITIAL_VIEW,
  MAX_TIMELINE_ZOOM,
  clampView,
  laneLayout,
  revealTicks,
  tickWindow,
  zoomAt,
  zoomBy,
} from "./viewport.ts";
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

const kLegend: readonly [string, string][] = [
  ["#38bdf8", "RTOS Tasks"],
  ["#f97316", "Hardware ISRs"],
  ["#eab308", "Mutex / Sync Contention"],
  ["#64748b", "Tickless Sleep (WFI)"],
  ["#ef4444", "SLA Breach"],
];

/** The zoom slider moves in powers of two: 0 is 1x, 7 is 128x. */
const kZoomSliderMax = Math.log2(MAX_TIMELINE_ZOOM);

/**
 * A pinned span, kept as the span itself so a new stream does not silently change what is shown; it
 * is marked on the canvas only in the scene it was pinned in.
 */
interface Pin {
  span: TimelineSpan;
  index: number;
  scene: TimelineScene;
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
  const [hover, setHover] = useState<{ scene: typeof scene; hit: TimelineHit }>({ scene, hit: NO_HIT });
  const [pin, setPin] = useState<Pin | null>(null);
  const [page, setPage] = useState(0);

  // A request of the palette's timeline actions: applied once, then handed back.
  useEffect(() => {
    if (!request) return;
    if (request === "reset") {
      setView(INITIAL_VIEW);
      setPin(null);
    } else {
      setView((v) => zoomBy(v, request === "zoom-in" ? BUTTON_ZOOM_STEP : 1 / BUTTON_ZOOM_STEP));
    }
    onRequestHandled?.();
  }, [request, onRequestHandled]);

  const formatTick = useCallback(
    (ticks: number) => formatCycles(Math.round(ticks), unit, frequency),
    [unit, frequency],
  );
  const hit = hover.scene === scene ? hover.hit : NO_HIT;
  const pinnedIndex = pin && pin.scene === scene ? pin.index : -1;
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
      setPin((current) =>
        current && current.scene === scene && current.index === index
          ? null
          : { span: spanAt(scene.spans, index), index, scene },
      );
      setPage(pageOfSpan(index));
    },
    [scene],
  );
  // From the table: pin (or unpin) the span and bring it into the window.
  const onSelectRow = useCallback(
    (index: number) => {
      if (index < 0 || index >= scene.spans.length) return;
      if (pin && pin.scene === scene && pin.index === index) {
        setPin(null);
        return;
      }
      const span = spanAt(scene.spans, index);
      setPin({ span, index, scene });
      setView((v) => revealTicks(scene, v, span.startTicks, span.endTicks));
    },
    [scene, pin],
  );

  const events = stream.events.length;
  const stats = stream.stats;
  const shownSpan = useMemo(
    () => (pin ? pin.span : hit.span >= 0 && hit.span < scene.spans.length ? spanAt(scene.spans, hit.span) : null),
    [pin, hit.span, scene],
  );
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
          <div className="tl-controls" role="group" aria-label="Timeline zoom and pan">
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              title="Zoom In"
              onClick={() => setView((v) => zoomBy(v, BUTTON_ZOOM_STEP))}
            >
              <ZoomIn size={14} aria-hidden="true" />
              Zoom In
            </button>
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              title="Zoom Out"
              onClick={() => setView((v) => zoomBy(v, 1 / BUTTON_ZOOM_STEP))}
            >
              <ZoomOut size={14} aria-hidden="true" />
              Zoom Out
            </button>
            <button type="button" className="btn btn-secondary btn-sm" title="Reset View" onClick={reset}>
              <RotateCcw size={14} aria-hidden="true" />
              Reset
            </button>
            <label className="tl-slider">
              <span>Zoom</span>
              <input
                type="range"
                min={0}
                max={kZoomSliderMax}
                step={0.01}
                value={Math.log2(view.zoom)}
                title="Timeline zoom"
                aria-label="Timeline zoom"
                aria-valuetext={`${view.zoom.toFixed(2)}×`}
                onChange={(e) => {
                  const zoom = 2 ** Number(e.currentTarget.value);
                  setView((v) => zoomAt(scene, v, 0.5, zoom / v.zoom));
                }}
              />
            </label>
            {view.zoom > 1 && (
              <label className="tl-slider">
                <span>Pan</span>
                <input
                  type="range"
                  min={0}
                  max={1}
                  step={0.01}
                  value={view.pan}
                  title="Pan timeline window"
                  aria-label="Pan timeline window"
                  aria-valuetext={`${formatTick(win.start)} to ${formatTick(win.start + win.width)}`}
                  onChange={(e) => {
                    const pan = Number(e.currentTarget.value);
                    setView((v) => clampView({ zoom: v.zoom, pan }));
                  }}
                />
              </label>
            )}
          </div>
        )}
      </header>

      {!hasSpans ? (
        <p className="tl-empty">
          {events === 0
            ? "No decoded timeline events are available. Load a .stream or .stfr file with timeline events."
            : "No timeline spans can be displayed from these events. Most spans require matching start and end events; some event types do not produce spans."}
        </p>
      ) : (
        <>
          <div className="tl-viewline">
            <span className="mono" aria-live="polite">
              Canvas view: {formatTick(win.start)} to {formatTick(win.start + win.width)} · Zoom {view.zoom.toFixed(2)}×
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
        <ul className="tl-legend" aria-label="Legend">
          {kLegend.map(([color, text]) => (
            <li key={text}>
              <span className="tl-swatch" style={{ background: color }} aria-hidden="true" />
              {text}
            </li>
          ))}
        </ul>
        <SpanInspector span={shownSpan} pinned={pin !== null} formatTick={formatTick} />
      </footer>
    </section>
  );
}
