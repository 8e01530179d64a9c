// One row of the metrics table: the function and its caller, the counts and times in the display
// unit, the share bar, the latency sparkline and the SLA badge. Rows are placed by the table.

import { memo } from "react";
import type { MouseEvent } from "react";

import type { MetricRecord } from "../../model/formats/records.ts";
import { formatEstimate } from "../../model/analysis/kpi.ts";
import { formatAddress, slaBadge, sparklineHeights, sparklineTooltip } from "../../model/analysis/metrics_rows.ts";
import type { MetricColumnId } from "../../model/analysis/metrics_rows.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";

/** Drawing height of the latency sparkline inside its 22-pixel strip. */
const kSparkHeight = 18;

const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

export interface RowProps {
  rowIndex: number;
  /** Offset of the row in the body, pixels. */
  top: number;
  record: MetricRecord;
  share: number;
  columns: ReadonlySet<MetricColumnId>;
  unit: DisplayUnit;
  frequency: number;
  selected: boolean;
  onSelect: (record: MetricRecord) => void;
}

export const MetricRow = memo(function MetricRow({
  rowIndex,
  top,
  record,
  share,
  columns,
  unit,
  frequency,
  selected,
  onSelect,
}: RowProps) {
  const fmt = (v: number) => formatCycles(v, unit, frequency);
  const onRowClick = () => onSelect(record);
  const onNameClick = (e: MouseEvent<HTMLButtonElement>) => {
    e.stopPropagation();
    onSelect(record);
  };
  const demangled = record.demangledName && record.demangledName !== record.functionName ? record.demangledName : null;
  const badge = columns.has("sla") ? slaBadge(record, unit, frequency) : null;
  const total = fmt(record.totalCycles);
  return (
    <div
      role="row"
      aria-rowindex={rowIndex}
      className={selected ? "metrics-row row-selected" : "metrics-row"}
      style={{ transform: `translateY(${top}px)` }}
      onClick={onRowClick}
    >
      <div role="cell" className="metrics-cell metrics-fn-cell">
        <button
          type="button"
          className="metrics-fn-name"
          aria-label={`Inspect ${record.functionName}, caller ${record.callerName}`}
          title={record.demangledName}
          onClick={onNameClick}
        >
          {record.functionName}
        </button>
        <div className="metrics-fn-meta dim">
          {demangled !== null && `${demangled} · `}
          <code>{formatAddress(record.fnAddress)}</code>
          {` · ${record.sourceLocation}`}
        </div>
      </div>
      {columns.has("caller") && (
        <div role="cell" className="metrics-cell" title={record.callerName}>
          <span className="caller-badge mono">{record.callerName}</span>
        </div>
      )}
      <NumberCell text={grouped.format(record.callCount)} />
      <div role="cell" className="metrics-cell num" title={total}>
        <div className="mono metrics-cell-line">{total}</div>
        <div className="metrics-total">
          <span className="mini-share" aria-hidden="true">
            <span className="mini-share-fill" style={{ width: `${Math.min(100, share)}%` }} />
          </span>
          <span className="dim mono metrics-share">{share.toFixed(1)}%</span>
        </div>
      </div>
      {columns.has("avg") && <NumberCell text={fmt(record.avgCycles)} />}
      {columns.has("min") && <NumberCell text={fmt(record.minCycles)} />}
      <NumberCell text={fmt(record.maxCycles)} className="bold-amber" />
      {columns.has("p99") && <NumberCell text={formatEstimate(record, "p99Cycles", unit, frequency)} />}
      {columns.has("jitter") && (
        <JitterCell
          jitter={`+${fmt(record.jitterCycles)}`}
          sigma={formatEstimate(record, "stddevCycles", unit, frequency)}
        />
      )}
      {columns.has("latency") && (
        <div role="cell" className="metrics-cell">
          <Sparkline buckets={record.buckets} />
        </div>
      )}
      {badge !== null && (
        <div role="cell" className="metrics-cell" title={badge.text}>
          <span
            className={`badge ${badge.kind === "breach" ? "badge-danger" : badge.kind === "ok" ? "badge-ok" : "badge-neutral"}`}
          >
            {badge.text}
          </span>
        </div>
      )}
    </div>
  );
});

/** A right-aligned value; its full text is the tooltip when the column cuts it. */
function NumberCell({ text, className }: { text: string; className?: string }) {
  return (
    <div
      role="cell"
      className={className ? `metrics-cell num mono ${className}` : "metrics-cell num mono"}
      title={text}
    >
      {text}
    </div>
  );
}

function JitterCell({ jitter, sigma }: { jitter: string; sigma: string }) {
  const text = `σ est. ${sigma}`;
  return (
    <div role="cell" className="metrics-cell num mono" title={`${jitter} ${text}`}>
      <div className="jitter-pk metrics-cell-line">{jitter}</div>{" "}
      <div className="jitter-sigma metrics-cell-line">{text}</div>
    </div>
  );
}

/** Eight bars, bottom-aligned: one path for the occupied buckets and one for the empty ones. */
function Sparkline({ buckets }: { buckets: readonly number[] }) {
  const bars = sparklineHeights(buckets);
  let active = "";
  let empty = "";
  bars.forEach((b, i) => {
    const h = (b.height / 100) * kSparkHeight;
    const bar = `M${i * 8} ${kSparkHeight - h}h6v${h}h-6z`;
    if (b.active) active += bar;
    else empty += bar;
  });
  return (
    <span className="sparkline" title={sparklineTooltip(buckets)}>
      <svg width={62} height={kSparkHeight} viewBox={`0 0 62 ${kSparkHeight}`} aria-hidden="true">
        <path className="spark-empty" d={empty} />
        <path className="spark-active" d={active} />
      </svg>
    </span>
  );
}
