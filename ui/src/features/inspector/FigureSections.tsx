// The function inspector's figures of the edge: the static comparison while estimates are loaded, the
// key figures, the bounds and percentiles, and the latency histogram.

import { Clock, Zap } from "lucide-react";

import { isComparable } from "../../model/analysis/static_comparison.ts";
import type { StaticComparisonRow } from "../../model/analysis/static_comparison.ts";
import { formatEstimate } from "../../model/analysis/kpi.ts";
import type { HistogramColumn } from "../../model/analysis/jitter.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { CONCEPT_TEXTS } from "../../model/text/concept_help.ts";
import { ConceptHelp } from "../../widgets/ConceptHelp.tsx";
import { HistogramBars, HistogramTable } from "../../widgets/HistogramBars.tsx";
import { StaticEstimateTable } from "../../widgets/StaticEstimateTable.tsx";
import { grouped, Section } from "./InspectorSection.tsx";
import type { CycleFormat } from "./InspectorSection.tsx";
import { TimingGauge } from "./TimingGauge.tsx";

export function StaticComparisonSection(
  props: CycleFormat & { row: StaticComparisonRow; rows: StaticComparisonRow[]; analysisClockHz: number },
) {
  const { row, unit, frequency } = props;
  return (
    <Section title="Static Timing Comparison">
      <p className="dim">Conditional estimate, not proof of a WCET bound. All caller sites combined.</p>
      {isComparable(row) && row.measured !== null && row.estimate !== null ? (
        <TimingGauge
          measured={row.measured}
          limit={row.estimate}
          label="Static timing estimate"
          clock={frequency}
          unit={unit}
        />
      ) : (
        <p className="dim">{`Static timing gauge unavailable: ${row.status}.`}</p>
      )}
      <div
        className="table-container"
        role="region"
        aria-label="Static timing comparison table, scroll horizontally"
        tabIndex={0}
      >
        <StaticEstimateTable
          rows={props.rows}
          measuredClockHz={frequency}
          analysisClockHz={props.analysisClockHz}
          unit={unit}
        />
      </div>
    </Section>
  );
}

export function KeyFigures({ record, unit, frequency, fmt }: CycleFormat & { record: MetricRecord }) {
  return (
    <div className="inspector-cards">
      <div className="inspector-card">
        <span className="dim">Calls</span>
        <strong className="mono">{grouped.format(record.callCount)}</strong>
      </div>
      <div className="inspector-card">
        <span className="dim">Avg Execution</span>
        <strong className="mono">{fmt(record.avgCycles)}</strong>
      </div>
      <div className="inspector-card">
        <span className="dim inspector-card-label">
          Observed maximum <ConceptHelp label="WCET" content={CONCEPT_TEXTS.wcet} />
        </span>
        <strong className="mono bold-amber">{fmt(record.maxCycles)}</strong>
      </div>
      <div className="inspector-card">
        <span className="dim inspector-card-label">
          Estimated spread (σ) <ConceptHelp label="estimated spread" content={CONCEPT_TEXTS.welford} />
        </span>
        <strong className="mono">
          +{fmt(record.jitterCycles)}
          <small className="dim">{` σ estimate: ${formatEstimate(record, "stddevCycles", unit, frequency)}`}</small>
        </strong>
      </div>
    </div>
  );
}

export function BoundsSection({ record, unit, frequency, fmt }: CycleFormat & { record: MetricRecord }) {
  return (
    <Section title="Timing Bounds & Percentiles" icon={<Clock aria-hidden="true" size={14} />}>
      <dl className="inspector-bounds">
        {(
          [
            ["Min", fmt(record.minCycles), false],
            ["Estimated p50", formatEstimate(record, "p50Cycles", unit, frequency), false],
            ["Mean", fmt(record.avgCycles), false],
            ["Estimated p99", formatEstimate(record, "p99Cycles", unit, frequency), false],
            ["Observed max", fmt(record.maxCycles), true],
          ] as const
        ).map(([label, value, amber]) => (
          <div key={label}>
            <dt className="dim">{label}</dt>
            <dd className={amber ? "mono bold-amber" : "mono"}>{value}</dd>
          </div>
        ))}
      </dl>
    </Section>
  );
}

export function HistogramSection({ hint, columns }: { hint: string | null; columns: HistogramColumn[] }) {
  return (
    <Section title="Log2 Latency Distribution (Bucketed Execution)" icon={<Zap aria-hidden="true" size={14} />}>
      {hint !== null ? (
        <p className="dim">{hint}</p>
      ) : (
        <>
          <HistogramBars columns={columns} emptyShareDash height={110} />
          <HistogramTable
            columns={columns}
            summary="View latency distribution as a table"
            regionLabel="Latency distribution table, scroll horizontally"
            rangeHeader="Bucket range"
          />
        </>
      )}
    </Section>
  );
}
