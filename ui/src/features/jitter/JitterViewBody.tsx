// The "Jitter" view: one box plot per caller edge on a common scale (windowed: a snapshot can hold
// 65,535 edges) and, for the shown edge, its eight-bucket histogram with statistics and a table.

import { memo, useMemo, useRef } from "react";
import type { KeyboardEvent } from "react";

import type { MetricRecord } from "../../model/formats/records.ts";
import { boxPlot, histogramColumns, histogramHint, jitterScale } from "../../model/analysis/jitter.ts";
import { formatEstimate } from "../../model/analysis/kpi.ts";
import { formatAddress, rowKey } from "../../model/analysis/metrics_rows.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { useWindowedRows } from "../../widgets/useWindowedRows.ts";
import { HistogramBars, HistogramTable } from "../../widgets/HistogramBars.tsx";
import "./jitter.css";

export interface JitterViewBodyProps {
  records: readonly MetricRecord[];
  selected: MetricRecord | null;
  /** Changes the selected record without opening the inspector. */
  onSelect: (record: MetricRecord) => void;
  frequency: number;
  unit: DisplayUnit;
}

export const kBoxRowHeight = 52;

/** A 2-pixel tick at `percent` of the track, kept inside it at both ends. */
const tickLeft = (percent: number): string => `calc(${percent}% - ${(percent / 100) * 2}px)`;

const sameEdge = (a: MetricRecord | null, b: MetricRecord): boolean =>
  a !== null && a.fnAddress === b.fnAddress && a.callerSite === b.callerSite;

export function JitterViewBody({ records, selected, onSelect, frequency, unit }: JitterViewBodyProps) {
  const scale = useMemo(() => jitterScale(records), [records]);
  const scrollRef = useRef<HTMLDivElement>(null);
  const { indices } = useWindowedRows(records.length, kBoxRowHeight, scrollRef);

  if (records.length === 0) {
    return (
      <section className="panel jitter-empty" aria-label="Jitter">
        <p>No metric records are available for jitter analysis.</p>
      </section>
    );
  }
  const shown = selected ?? (records[0] as MetricRecord);

  return (
    <div className="jitter-panels">
      <section className="panel jitter-box-panel" aria-labelledby="jitter-box-title">
        <div className="panel-header">
          <div>
            <h2 id="jitter-box-title" className="panel-title">
              Timing Spread (Min / p50 estimate / Avg ± approx σ / p99 estimate / Max)
            </h2>
            <p className="panel-subtitle">
              Histogram-based statistics are estimates. Click a function row to inspect its log2 latency histogram.
            </p>
          </div>
        </div>
        <div
          ref={scrollRef}
          className="jitter-scroll"
          role="region"
          aria-label="Timing spread per caller edge"
          tabIndex={0}
        >
          <div className="jitter-rows" style={{ height: records.length * kBoxRowHeight }}>
            {indices.map((i) => {
              const r = records[i] as MetricRecord;
              return (
                <BoxRow
                  key={rowKey(r)}
                  top={i * kBoxRowHeight}
                  record={r}
                  scale={scale}
                  pressed={sameEdge(shown, r)}
                  onSelect={onSelect}
                  unit={unit}
                  frequency={frequency}
                />
              );
            })}
          </div>
        </div>
      </section>
      <HistogramPanel record={shown} unit={unit} frequency={frequency} />
    </div>
  );
}

interface BoxRowProps {
  /** Offset of the row in the list, pixels. */
  top: number;
  record: MetricRecord;
  scale: number;
  pressed: boolean;
  onSelect: (record: MetricRecord) => void;
  unit: DisplayUnit;
  frequency: number;
}

const BoxRow = memo(function BoxRow({ top, record: r, scale, pressed, onSelect, unit, frequency }: BoxRowProps) {
  const fmt = (v: number) => formatCycles(v, unit, frequency);
  const plot = boxPlot(r, scale);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onSelect(r);
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      aria-pressed={pressed}
      className={pressed ? "boxplot-row selected" : "boxplot-row"}
      style={{ transform: `translateY(${top}px)` }}
      onClick={() => onSelect(r)}
      onKeyDown={onKeyDown}
    >
      <div className="boxplot-label">
        <strong className="boxplot-name">{r.functionName}</strong>
        <span className="dim mono boxplot-range">
          <span>{`${fmt(r.minCycles)} .. ${fmt(r.maxCycles)}`}</span>
          <span>{`\u00a0· approx σ=${formatEstimate(r, "stddevCycles", unit, frequency)}`}</span>
        </span>
      </div>
      <div className="boxplot-track">
        <span
          className="box-whisker boxplot-whisker"
          style={{ left: `${plot.whisker.left}%`, width: `${plot.whisker.width}%` }}
        />
        {plot.box && (
          <span
            className="box-sigma boxplot-box"
            style={{ left: `${plot.box.left}%`, width: `${plot.box.width}%` }}
            title={`Approximate Avg ± σ: ${fmt(plot.box.lo)} .. ${fmt(plot.box.hi)}`}
          />
        )}
        {plot.p50 !== null && (
          <span
            className="tick-p50 boxplot-tick"
            style={{ left: tickLeft(plot.p50) }}
            title={`p50 estimate: ${fmt(r.p50Cycles)}`}
          />
        )}
        {plot.p99 !== null && (
          <span
            className="tick-p99 boxplot-tick"
            style={{ left: tickLeft(plot.p99) }}
            title={`p99 estimate: ${fmt(r.p99Cycles)}`}
          />
        )}
      </div>
    </div>
  );
});

function HistogramPanel({
  record: m,
  unit,
  frequency,
}: {
  record: MetricRecord;
  unit: DisplayUnit;
  frequency: number;
}) {
  const fmt = (v: number) => formatCycles(v, unit, frequency);
  const hint = histogramHint(m);
  const columns = useMemo(() => histogramColumns(m, unit, frequency), [m, unit, frequency]);
  const stats: [string, string, boolean][] = [
    ["Min", fmt(m.minCycles), false],
    ["p50 estimate", formatEstimate(m, "p50Cycles", unit, frequency), false],
    ["Mean (Avg)", fmt(m.avgCycles), false],
    ["Approx σ", formatEstimate(m, "stddevCycles", unit, frequency), false],
    ["p99 estimate", formatEstimate(m, "p99Cycles", unit, frequency), false],
    ["Max (observed)", fmt(m.maxCycles), true],
  ];
  return (
    <section className="panel jitter-hist-panel" aria-labelledby="jitter-hist-title">
      <div className="panel-header">
        <div className="jitter-hist-heading">
          <h2 id="jitter-hist-title" className="panel-title">
            Log2 Latency Distribution: <code>{m.functionName}</code>
          </h2>
          <p className="panel-subtitle">
            Address <code>{formatAddress(m.fnAddress)}</code>
            {` · Source: ${m.sourceLocation}`}
          </p>
        </div>
      </div>
      <div className="jitter-hist-body">
        <dl className="jitter-stats">
          {stats.map(([label, value, amber]) => (
            <div key={label} className="jitter-stat">
              <dt className="dim">{label}</dt>
              <dd className={amber ? "mono bold-amber" : "mono"}>{value}</dd>
            </div>
          ))}
        </dl>
        {hint !== null ? (
          <p className="jitter-hint">{hint}</p>
        ) : (
          <>
            <HistogramBars columns={columns} emptyShareDash={false} height={250} />
            <HistogramTable
              columns={columns}
              summary="View jitter buckets as a table"
              regionLabel="Jitter bucket data, scroll horizontally"
              rangeHeader="Latency range"
            />
          </>
        )}
      </div>
    </section>
  );
}
