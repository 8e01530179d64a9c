// Eight bucket columns of a record's log2 latency histogram (hidden from assistive technology; the
// same figures follow as a table) and that table in a collapsed disclosure.

import type { HistogramColumn } from "../model/analysis/jitter.ts";
import "./histogram.css";

export function HistogramBars({
  columns,
  emptyShareDash,
  height,
}: {
  columns: readonly HistogramColumn[];
  /** Show "-" instead of "0.0%" under an empty bucket. */
  emptyShareDash: boolean;
  /** Height of the bar area in pixels. */
  height: number;
}) {
  return (
    <div className="hist-columns" aria-hidden="true">
      {columns.map((c, i) => (
        <div key={i} className="hist-column" title={c.tooltip}>
          <span className="hist-count mono">{c.countText}</span>
          <div className="hist-track" style={{ height }}>
            <div
              className={c.filled ? "hist-bar hist-bar-fill" : "hist-bar hist-bar-empty"}
              style={{ height: `${c.height}%` }}
            />
          </div>
          {/* A break is allowed after ".." only, so a range wraps into its two edges. */}
          <span className="hist-label mono">{c.label.replace("..", "..\u200b")}</span>
          <span className="hist-share dim">{emptyShareDash && !c.filled ? "-" : c.share}</span>
        </div>
      ))}
    </div>
  );
}

export function HistogramTable({
  columns,
  summary,
  regionLabel,
  rangeHeader,
}: {
  columns: readonly HistogramColumn[];
  summary: string;
  regionLabel: string;
  rangeHeader: string;
}) {
  return (
    <details className="hist-details">
      <summary>{summary}</summary>
      <div className="table-container" role="region" aria-label={regionLabel} tabIndex={0}>
        <table className="metrics-table hist-table">
          <thead>
            <tr>
              <th scope="col">{rangeHeader}</th>
              <th scope="col" className="num">
                Calls
              </th>
              <th scope="col" className="num">
                Share
              </th>
            </tr>
          </thead>
          <tbody>
            {columns.map((c, i) => (
              <tr key={i}>
                <th scope="row" className="mono">
                  {c.label}
                </th>
                <td className="num mono">{c.count.toLocaleString()}</td>
                <td className="num mono">{c.tableShare}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </details>
  );
}
