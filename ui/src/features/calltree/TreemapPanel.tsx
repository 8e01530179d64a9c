// The call tree view's upper panel: where the self cycles are spent, as a treemap of caller edges,
// with the line about the tile under the keyboard cursor (else the focus tile).

import type { Theme } from "../../core/state.ts";
import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import { TreemapCanvas } from "./TreemapCanvas.tsx";
import { shareText } from "./treemap_render.ts";

export interface TreemapPanelProps {
  tiles: readonly TreemapTile[];
  focus: number;
  dashed: ReadonlySet<number>;
  cursor: number;
  fmt: (cycles: number) => string;
  selfCycles: (tile: TreemapTile) => string;
  onCursor(index: number): void;
  onChoose(index: number): void;
  onHover(index: number): void;
  theme: Theme;
}

export function TreemapPanel(props: TreemapPanelProps) {
  const { tiles, fmt } = props;
  const detailTile = tiles[props.cursor >= 0 ? props.cursor : props.focus];
  return (
    <section className="panel" aria-label="Where cycles are spent">
      <div className="panel-header">
        <div>
          <h2 className="panel-title">Where cycles are spent</h2>
          <p className="panel-subtitle">
            Tile area represents aggregate self cycles per caller edge. Select a tile to inspect it and reveal its
            call-tree row.
          </p>
        </div>
      </div>
      <p className="treemap-detail" aria-live="polite">
        {detailTile ? (
          <>
            <strong>{detailTile.record.functionName}</strong>
            <span>Caller: {detailTile.record.callerName}</span>
            <span>{shareText(detailTile)} of self cycles</span>
            <span>Self: {fmt(detailTile.record.totalCycles)}</span>
            <span>Observed max: {fmt(detailTile.record.maxCycles)}</span>
          </>
        ) : (
          "No measured cycles. Load or capture a snapshot."
        )}
      </p>
      <div className="treemap-body">
        <TreemapCanvas
          tiles={tiles}
          focus={props.focus}
          dashed={props.dashed}
          cursor={props.cursor}
          onCursor={props.onCursor}
          selfCycles={props.selfCycles}
          onChoose={props.onChoose}
          onHover={props.onHover}
          theme={props.theme}
        />
      </div>
    </section>
  );
}
