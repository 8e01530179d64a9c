// The timeline's zoom and pan controls: buttons that zoom in, out and reset, the zoom slider in
// powers of two and, while zoomed in, the pan slider.

import { RotateCcw, ZoomIn, ZoomOut } from "lucide-react";
import type { Dispatch, SetStateAction } from "react";

import { windowText } from "./selectors.ts";
import type { TimelineRange, TimelineView } from "./viewport.ts";
import { BUTTON_ZOOM_STEP, MAX_TIMELINE_ZOOM, clampView, tickWindow, zoomAt, zoomBy } from "./viewport.ts";

/** The zoom slider moves in powers of two: 0 is 1x, 7 is 128x. */
const kZoomSliderMax = Math.log2(MAX_TIMELINE_ZOOM);

export interface TimelineControlsProps {
  range: TimelineRange;
  view: TimelineView;
  setView: Dispatch<SetStateAction<TimelineView>>;
  onReset: () => void;
  formatTick: (ticks: number) => string;
}

export function TimelineControls({ range, view, setView, onReset, formatTick }: TimelineControlsProps) {
  return (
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
      <button type="button" className="btn btn-secondary btn-sm" title="Reset View" onClick={onReset}>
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
            setView((v) => zoomAt(range, v, 0.5, zoom / v.zoom));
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
            aria-valuetext={windowText(tickWindow(range, view), formatTick)}
            onChange={(e) => {
              const pan = Number(e.currentTarget.value);
              setView((v) => clampView({ zoom: v.zoom, pan }));
            }}
          />
        </label>
      )}
    </div>
  );
}
