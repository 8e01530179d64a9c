// The function inspector drawer: one caller edge in depth — identity, key figures, percentiles, the
// log2 histogram, the function's budget with an editor and a gauge, the static estimate when one is
// loaded, and every call site of the function with its inlined caller frames.

import {
  ArrowRight,
  CircleCheck,
  Clock,
  Compass,
  FileCode,
  SlidersVertical,
  TriangleAlert,
  X,
  Zap,
} from "lucide-react";
import { useEffect, useLayoutEffect, useMemo, useRef } from "react";
import type { KeyboardEvent, ReactNode } from "react";

import type { MetricRecord, SourceFrame } from "../../model/formats/records.ts";
import { EMPTY_BUDGETS, evaluateBudgets } from "../../model/analysis/budgets.ts";
import { histogramColumns, histogramHint } from "../../model/analysis/jitter.ts";
import { isComparable } from "../../model/analysis/static_comparison.ts";
import type { StaticComparisonRow } from "../../model/analysis/static_comparison.ts";
import { formatEstimate } from "../../model/analysis/kpi.ts";
import { formatAddress } from "../../model/analysis/metrics_rows.ts";
import { CONCEPT_TEXTS } from "../../model/text/concept_help.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { ConceptHelp } from "../../widgets/ConceptHelp.tsx";
import { HistogramBars, HistogramTable } from "../../widgets/HistogramBars.tsx";
import { StaticEstimateTable } from "../../widgets/StaticEstimateTable.tsx";
import { BudgetEditor } from "./BudgetEditor.tsx";
import { TimingGauge } from "./TimingGauge.tsx";
import "./inspector.css";

export interface FunctionInspectorViewProps {
  record: MetricRecord | null;
  /** All records of the merged current snapshot. */
  records: readonly MetricRecord[];
  frequency: number;
  unit: DisplayUnit;
  /** The static comparison row of the function's name, present only while estimates are loaded. */
  staticRow: StaticComparisonRow | null;
  /** The analysis clock of the static comparison, Hz (for the table's estimate column). */
  analysisClockHz: number;
  onClose: () => void;
  /** Absent: the budget editor is disabled. */
  onUpdateBudget?: (fnAddress: number, cycles: number) => void;
}

const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

function frameText(f: SourceFrame): string {
  let out = f.function ?? "<inline>";
  if (f.file) out += ` (${f.file}${f.line != null ? `:${f.line}` : ""})`;
  return out;
}

function Section({
  title,
  icon,
  help,
  children,
}: {
  title: string;
  icon?: ReactNode;
  help?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="inspector-section">
      <h3 className="inspector-section-title">
        {icon}
        {title}
        {help}
      </h3>
      {children}
    </section>
  );
}

export function FunctionInspectorView(props: FunctionInspectorViewProps) {
  if (props.record === null) return null;
  return <InspectorDrawer {...props} record={props.record} />;
}

function InspectorDrawer(props: FunctionInspectorViewProps & { record: MetricRecord }) {
  const { record, records, frequency, unit, staticRow, analysisClockHz, onClose, onUpdateBudget } = props;
  const drawerRef = useRef<HTMLElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const returnFocus = useRef<HTMLElement | null>(null);
  const fmt = (v: number) => formatCycles(v, unit, frequency);

  // Focus moves to the close button when the drawer opens or shows another edge, unless it is
  // already inside; the element that had it gets it back when the drawer goes. Keyed on the edge,
  // not the record object: a new snapshot of the same edge (a live poll, a demo tick) leaves the
  // focus where the user put it.
  useLayoutEffect(() => {
    const drawer = drawerRef.current;
    const active = document.activeElement;
    if (drawer && !drawer.contains(active)) {
      if (active instanceof HTMLElement && active !== document.body) returnFocus.current = active;
      closeRef.current?.focus();
    }
  }, [record.fnAddress, record.callerSite]);
  useEffect(
    () => () => {
      const target = returnFocus.current;
      const drawer = drawerRef.current;
      const active = document.activeElement;
      const focusInside = drawer === null || active === null || active === document.body || drawer.contains(active);
      if (focusInside && target && target.isConnected) target.focus();
    },
    [],
  );

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (e.key === "Escape" && !e.defaultPrevented) {
      e.stopPropagation();
      e.preventDefault();
      onClose();
    }
  };

  const sameName = useMemo(
    () => records.filter((r) => r.functionName === record.functionName),
    [records, record.functionName],
  );
  const budgetRow = useMemo(() => evaluateBudgets(sameName, EMPTY_BUDGETS)[0] ?? null, [sameName]);
  const callSites = useMemo(() => records.filter((r) => r.fnAddress === record.fnAddress), [records, record.fnAddress]);
  const columns = useMemo(() => histogramColumns(record, unit, frequency), [record, unit, frequency]);
  const staticRows = useMemo(() => (staticRow === null ? null : [staticRow]), [staticRow]);

  const budget = budgetRow?.budget ?? null;
  const observedMax = budgetRow?.observedMax ?? record.maxCycles;
  const firmwareBreaches = budgetRow?.firmwareBreaches ?? 0;
  const hasCalls = sameName.some((r) => r.callCount > 0);
  const siteTotal = callSites.reduce((sum, r) => sum + r.totalCycles, 0);
  const hint = histogramHint(record);
  const proposed = budget ?? Math.max(1, Math.ceil(observedMax * 1.1));
  const editorKey = `${record.fnAddress}:${record.functionName}:${budget ?? ""}:${frequency}`;

  // A new budget re-creates the editor, and the focused control goes with it: the focus then stays
  // in the drawer, on the close button, instead of falling back to the page.
  useLayoutEffect(() => {
    const active = document.activeElement;
    if (active === null || active === document.body) closeRef.current?.focus();
  }, [editorKey]);

  let badge: ReactNode;
  if (budgetRow?.status === "BREACH") badge = <span className="badge badge-danger">SLA BREACH</span>;
  else if (!hasCalls) badge = <span className="badge badge-neutral">NO MEASUREMENT</span>;
  else if (budget !== null) badge = <span className="badge badge-ok">WITHIN BUDGET</span>;
  else badge = <span className="badge badge-neutral">NO BUDGET</span>;

  let feedback: ReactNode;
  if (hasCalls && budget !== null && observedMax > budget) {
    feedback = (
      <p className="text-danger inspector-feedback">
        <TriangleAlert aria-hidden="true" size={14} />
        {` Breach: Max ${fmt(observedMax)} exceeds budget by ${fmt(observedMax - budget)} (+${(((observedMax - budget) / budget) * 100).toFixed(1)}%)`}
      </p>
    );
  } else if (hasCalls && budget !== null) {
    feedback = (
      <p className="text-success inspector-feedback">
        <CircleCheck aria-hidden="true" size={14} />
        {` Observed headroom: ${fmt(budget - observedMax)} margin`}
      </p>
    );
  } else if (hasCalls) {
    feedback = (
      <p className="inspector-feedback dim">
        No budget configured. Set a cycle budget to compare with the observed maximum.
      </p>
    );
  } else {
    feedback = <p className="inspector-feedback dim">No measured calls; budget utilization is unavailable.</p>;
  }

  const demangled = record.demangledName && record.demangledName !== record.functionName ? record.demangledName : null;

  return (
    <aside
      ref={drawerRef}
      className="inspector-drawer"
      aria-label={`Function inspector: ${record.functionName}`}
      onKeyDown={onKeyDown}
    >
      <header className="inspector-header">
        <div className="inspector-heading">
          <div className="inspector-title-row">
            <h2 className="inspector-title" title={record.functionName}>
              {record.functionName}
            </h2>
            {badge}
          </div>
          <p className="inspector-subtitle dim">
            {demangled !== null && `${demangled} · `}
            <code>{formatAddress(record.fnAddress)}</code>
            {" · "}
            <FileCode aria-hidden="true" size={12} className="inspector-inline-icon" />
            {record.sourceLocation}
          </p>
        </div>
        <button
          ref={closeRef}
          type="button"
          className="btn-icon"
          aria-label="Close function inspector"
          title="Close Inspector"
          onClick={onClose}
        >
          <X aria-hidden="true" size={16} />
        </button>
      </header>
      <div className="inspector-body" role="region" aria-label="Function inspector details" tabIndex={0}>
        {staticRow !== null && staticRows !== null && (
          <Section title="Static Timing Comparison">
            <p className="dim">Conditional estimate, not proof of a WCET bound. All caller sites combined.</p>
            {isComparable(staticRow) && staticRow.measured !== null && staticRow.estimate !== null ? (
              <TimingGauge
                measured={staticRow.measured}
                limit={staticRow.estimate}
                label="Static timing estimate"
                clock={frequency}
                unit={unit}
              />
            ) : (
              <p className="dim">{`Static timing gauge unavailable: ${staticRow.status}.`}</p>
            )}
            <div
              className="table-container"
              role="region"
              aria-label="Static timing comparison table, scroll horizontally"
              tabIndex={0}
            >
              <StaticEstimateTable
                rows={staticRows}
                measuredClockHz={frequency}
                analysisClockHz={analysisClockHz}
                unit={unit}
              />
            </div>
          </Section>
        )}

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

        <Section
          title="Runtime SLA Timing Budget Guardrail"
          icon={<SlidersVertical aria-hidden="true" size={14} />}
          help={<ConceptHelp label="SLA" content={CONCEPT_TEXTS.sla} />}
        >
          <BudgetEditor
            key={editorKey}
            initialCycles={proposed}
            clock={frequency}
            disabled={onUpdateBudget === undefined}
            onApply={(cycles) => onUpdateBudget?.(record.fnAddress, cycles)}
          />
          {budget !== null && hasCalls && (
            <TimingGauge
              measured={observedMax}
              limit={budget}
              label="Runtime SLA budget"
              clock={frequency}
              unit={unit}
            />
          )}
          {feedback}
          {firmwareBreaches > 0 && (
            <p className="text-danger inspector-feedback">{`Firmware reported ${firmwareBreaches} SLA breach(es); observed headroom does not clear these alarms.`}</p>
          )}
          <p className="dim">
            Observed maximum across all call sites of this function; neither an SLA budget nor a static estimate proves
            a WCET bound.
          </p>
        </Section>

        <Section
          title={`Call Sites & Parent Edges (${callSites.length})`}
          icon={<Compass aria-hidden="true" size={14} />}
        >
          <div className="inspector-callsites" role="region" aria-label="Call sites and parent edges" tabIndex={0}>
            <ul>
              {callSites.map((site) => {
                const frames = site.callerInlineFrames ?? [];
                const share = siteTotal > 0 ? (site.totalCycles / siteTotal) * 100 : 0;
                return (
                  <li key={`${site.fnAddress}:${site.callerSite}`} className="inspector-callsite">
                    <div className="inspector-callsite-head">
                      <span className="inspector-caller">
                        <ArrowRight aria-hidden="true" size={12} />
                        <strong>{site.callerName}</strong>
                        {site.callerSourceLocation && (
                          <span className="dim">
                            {" · "}
                            <FileCode aria-hidden="true" size={11} className="inspector-inline-icon" />
                            {site.callerSourceLocation}
                          </span>
                        )}
                      </span>
                      <span className="mono dim">{`${grouped.format(site.callCount)} calls`}</span>
                    </div>
                    {frames.length > 1 && (
                      <div className="dim mono inspector-frames">{`Inlined: ${frames.map(frameText).join(" ← ")}`}</div>
                    )}
                    <div className="dim mono">
                      {`Total: ${fmt(site.totalCycles)} (${share.toFixed(1)}%) · Avg: ${fmt(site.avgCycles)} · Max: ${fmt(site.maxCycles)}`}
                    </div>
                  </li>
                );
              })}
            </ul>
          </div>
        </Section>
      </div>
    </aside>
  );
}
