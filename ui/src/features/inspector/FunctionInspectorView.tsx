// The function inspector drawer: one caller edge in depth — identity, key figures, percentiles, the
// log2 histogram, the function's budget with an editor and a gauge, the static estimate when one is
// loaded, and every call site of the function with its inlined caller frames.

import { FileCode, X } from "lucide-react";
import { useLayoutEffect, useRef } from "react";
import type { KeyboardEvent, ReactNode } from "react";

import type { MetricRecord } from "../../model/formats/records.ts";
import { histogramHint } from "../../model/analysis/jitter.ts";
import type { StaticComparisonRow } from "../../model/analysis/static_comparison.ts";
import { formatAddress } from "../../model/analysis/metrics_rows.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { useFocusReturn } from "../../widgets/focus_trap.ts";
import { BudgetSection } from "./BudgetSection.tsx";
import { CallSitesSection } from "./CallSitesSection.tsx";
import { BoundsSection, HistogramSection, KeyFigures, StaticComparisonSection } from "./FigureSections.tsx";
import type { CycleFormat } from "./InspectorSection.tsx";
import { callSitesOf, inspectorBudget, inspectorColumns, shownDemangledName, staticRowsOf } from "./selectors.ts";
import type { BudgetBadge } from "./selectors.ts";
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

const kBadges: Record<BudgetBadge, ReactNode> = {
  breach: <span className="badge badge-danger">SLA BREACH</span>,
  "no-measurement": <span className="badge badge-neutral">NO MEASUREMENT</span>,
  within: <span className="badge badge-ok">WITHIN BUDGET</span>,
  "no-budget": <span className="badge badge-neutral">NO BUDGET</span>,
};

export function FunctionInspectorView(props: FunctionInspectorViewProps) {
  if (props.record === null) return null;
  return <InspectorDrawer {...props} record={props.record} />;
}

function InspectorDrawer(props: FunctionInspectorViewProps & { record: MetricRecord }) {
  const { record, records, frequency, unit, staticRow, analysisClockHz, onClose, onUpdateBudget } = props;
  const drawerRef = useRef<HTMLElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const cycles: CycleFormat = { unit, frequency, fmt: (v: number) => formatCycles(v, unit, frequency) };

  // The focus moves to the close button when the drawer opens or shows another edge, and back when it
  // goes. Keyed on the edge, not the record object: a new snapshot of the same edge (a live poll, a
  // demo tick) leaves the focus where the user put it.
  useFocusReturn(drawerRef, closeRef, `${record.fnAddress}:${record.callerSite}`);

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (e.key === "Escape" && !e.defaultPrevented) {
      e.stopPropagation();
      e.preventDefault();
      onClose();
    }
  };

  const budget = inspectorBudget(records, record);
  const sites = callSitesOf(records, record.fnAddress);
  const columns = inspectorColumns(record, unit, frequency);
  const staticRows = staticRowsOf(staticRow);
  const editorKey = `${record.fnAddress}:${record.functionName}:${budget.budget ?? ""}:${frequency}`;

  // A new budget re-creates the editor, and the focused control goes with it: the focus then stays
  // in the drawer, on the close button, instead of falling back to the page.
  useLayoutEffect(() => {
    const active = document.activeElement;
    if (active === null || active === document.body) closeRef.current?.focus();
  }, [editorKey]);

  const demangled = shownDemangledName(record);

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
            {kBadges[budget.badge]}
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
          <StaticComparisonSection {...cycles} row={staticRow} rows={staticRows} analysisClockHz={analysisClockHz} />
        )}
        <KeyFigures {...cycles} record={record} />
        <BoundsSection {...cycles} record={record} />
        <HistogramSection hint={histogramHint(record)} columns={columns} />
        <BudgetSection
          {...cycles}
          budget={budget}
          editorKey={editorKey}
          onApply={onUpdateBudget ? (value) => onUpdateBudget(record.fnAddress, value) : null}
        />
        <CallSitesSection sites={sites} fmt={cycles.fmt} />
      </div>
    </aside>
  );
}
