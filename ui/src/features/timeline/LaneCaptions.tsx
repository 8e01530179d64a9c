// The lane captions over the canvas's left column: each lane's category, name, span count and share
// of the time it is active. Hovering a caption hovers its lane.

import type { TimelineLane } from "../../model/analysis/timeline_index.ts";
import { laneCaption } from "./selectors.ts";

export interface LaneCaptionsProps {
  lanes: readonly TimelineLane[];
  /** Height of each lane's row (CSS pixels). */
  laneHeight: number;
  hoveredLane: number;
  onHoverLane: (lane: number) => void;
}

export function LaneCaptions({ lanes, laneHeight, hoveredLane, onHoverLane }: LaneCaptionsProps) {
  return (
    <div className="tl-captions">
      <div className="tl-caption-head">Task / Event Lane</div>
      {lanes.map((lane, i) => (
        <div
          key={lane.id}
          className={`tl-caption${i === hoveredLane ? " is-hovered" : ""}`}
          style={{ height: laneHeight }}
          title={`Select or copy: ${lane.name}`}
          onPointerEnter={() => onHoverLane(i)}
        >
          <div className="tl-caption-line">
            <span className={`badge lane-badge badge-${lane.category}`}>{lane.category.toUpperCase()}</span>
            <span className="tl-caption-name">{lane.name}</span>
          </div>
          <div className="tl-caption-stats">
            <span>{laneCaption(lane)}</span>
            <span>{lane.activePercent.toFixed(1)}%</span>
          </div>
        </div>
      ))}
    </div>
  );
}
