// The static-estimate comparison table: one row per function, measured values at the snapshot's
// clock, estimates at the analysis clock. Used by the "wcet" view and the function inspector.

import { staticTableCells } from "../../model/analysis/static_comparison.ts";
import type { StaticComparisonRow } from "../../model/analysis/static_comparison.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { WindowedGrid } from "../../widgets/WindowedGrid.tsx";
import type { GridRow } from "../../widgets/WindowedGrid.tsx";

export interface StaticEstimateTableProps {
  rows: readonly StaticComparisonRow[];
  measuredClockHz: number;
  analysisClockHz: number;
  unit: DisplayUnit;
}

const kColumns = "minmax(180px, 2fr) 160px 130px 130px 130px 110px 170px";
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
      columns={kColumns}
      minWidth={1010}
      maxHeight="min(560px, 65vh)"
      rowHeight={34}
      rowCount={rows.length}
      row={row}
      header={kHeader}
    />
  );
}
