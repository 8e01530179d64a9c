// The static-estimate comparison table: one row per function, measured values at the snapshot's
// clock, estimates at the analysis clock. Used by the "wcet" view and the function inspector.

import { useMemo } from "react";

import { staticColumnTexts, staticTableCells } from "../model/analysis/static_comparison.ts";
import type { StaticComparisonRow } from "../model/analysis/static_comparison.ts";
import type { DisplayUnit } from "../model/text/units.ts";
import { WindowedGrid, fitColumn } from "./WindowedGrid.tsx";
import type { GridRow } from "./WindowedGrid.tsx";
import "./static_estimate_table.css";

export interface StaticEstimateTableProps {
  rows: readonly StaticComparisonRow[];
  measuredClockHz: number;
  analysisClockHz: number;
  unit: DisplayUnit;
}

// Function and status; the numeric columns and the severity badge are at least as wide as given and
// wide enough for their longest text. The status column holds the widest badge ("NO STATIC
// ESTIMATE", bold capitals, which are wider than 1ch) with room for wider fallback fonts.
const kTextColumns = "minmax(180px, 2fr) 196px";
const kTextColumnsMinPx = 180 + 196;
/** A badge's padding, left and right together (theme.css). */
const kBadgePaddingPx = 14;
const kHeader = [
  "Function (exact symbol)",
  "Status",
  <span className="num-cell">Measured max (cycles)</span>,
  <span className="num-cell">Static estimate (cycles)</span>,
  <span className="num-cell">Headroom (cycles)</span>,
  <span className="num-cell">Headroom (%)</span>,
  "Severity",
];

export function StaticEstimateTable({ rows, measuredClockHz, analysisClockHz, unit }: StaticEstimateTableProps) {
  const layout = useMemo(() => {
    const texts = staticColumnTexts(rows, measuredClockHz, analysisClockHz, unit);
    const numeric = [
      fitColumn(130, texts.measured),
      fitColumn(130, texts.estimate),
      fitColumn(130, texts.headroom),
      fitColumn(110, texts.percent),
      fitColumn(170, texts.severity, kBadgePaddingPx),
    ];
    return {
      template: `${kTextColumns} ${numeric.join(" ")}`,
      minWidth: `calc(${kTextColumnsMinPx}px + ${numeric.join(" + ")})`,
    };
  }, [rows, measuredClockHz, analysisClockHz, unit]);
  const row = (index: number): GridRow => {
    const cells = staticTableCells(rows[index] as StaticComparisonRow, measuredClockHz, analysisClockHz, unit);
    return {
      key: cells.functionName,
      cells: [
        <span className="wcet-fn mono" title={cells.functionName}>
          {cells.functionName}
        </span>,
        <span className={`badge ${cells.status.tone}`}>{cells.status.text}</span>,
        <span className="num-cell">{cells.measured}</span>,
        <span className="num-cell">{cells.estimate}</span>,
        <span className="num-cell">{cells.headroom}</span>,
        <span className="num-cell">{cells.percent}</span>,
        cells.severity.tone ? (
          <span className={`badge ${cells.severity.tone}`}>{cells.severity.text}</span>
        ) : (
          cells.severity.text
        ),
      ],
    };
  };
  return (
    <WindowedGrid
      regionLabel="Static estimate comparison, scroll horizontally"
      tableLabel="Static estimate vs measured maximum"
      className="wcet-grid"
      columns={layout.template}
      minWidth={layout.minWidth}
      maxHeight="min(560px, 65vh)"
      rowHeight={34}
      rowCount={rows.length}
      row={row}
      header={kHeader}
    />
  );
}
