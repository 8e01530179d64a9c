// The SLA budgets panel: the status of every function name against its budget, the at-risk
// threshold, suggestion of budgets from the observed maxima, and one editable budget per name.
// The table is windowed like the metrics table: a snapshot can hold tens of thousands of names.

import { useRef, useState } from "react";
import type { KeyboardEvent } from "react";

import {
  budgetStatusLine,
  commitBudgetField,
  kDefaultSuggestMargin,
  parseMarginEntry,
  parseWarnPercentEntry,
} from "../../model/analysis/budgets.ts";
import type { BudgetRow, BudgetStatus } from "../../model/analysis/budgets.ts";
import { CONCEPT_TEXTS } from "../../model/text/concept_help.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { ConceptHelp } from "../../widgets/ConceptHelp.tsx";
import { useWindowedRows } from "../../widgets/useWindowedRows.ts";
import "./budgets.css";

export interface BudgetsPanelViewProps {
  rows: readonly BudgetRow[];
  warnPercent: number;
  onWarnPercent: (percent: number) => void;
  onSetBudget: (name: string, cycles: number | null) => void;
  onSuggest: (margin: number, replaceAll: boolean) => void;
  onClearCelqor: () => void;
  /** Asks the user; resolves true on yes. */
  confirm: (text: string) => Promise<boolean>;
  hasPageBudgets: boolean;
  isDemo: boolean;
  frequency: number;
  unit: DisplayUnit;
}

export const kBudgetRowHeight = 58;

const kBadgeClass: Record<BudgetStatus, string> = {
  BREACH: "badge-danger",
  "AT RISK": "badge-warn",
  OK: "badge-ok",
  "NO BUDGET": "badge-neutral",
};

export function BudgetsPanelView(props: BudgetsPanelViewProps) {
  const { rows, warnPercent, onWarnPercent, onSuggest, onClearCelqor, confirm, hasPageBudgets, isDemo } = props;
  const [warnText, setWarnText] = useState(String(warnPercent));
  const [shownWarn, setShownWarn] = useState(warnPercent);
  const [marginText, setMarginText] = useState(String(kDefaultSuggestMargin));
  // The threshold field follows the threshold when it changes elsewhere (a workspace is opened).
  if (shownWarn !== warnPercent) {
    setShownWarn(warnPercent);
    setWarnText(String(warnPercent));
  }
  const margin = parseMarginEntry(marginText);
  const canSuggest = margin !== null && rows.length > 0;

  const onWarnChange = (text: string) => {
    setWarnText(text);
    const value = parseWarnPercentEntry(text);
    if (value !== null) onWarnPercent(value);
  };

  const onReplaceAll = async () => {
    if (margin === null) return;
    if (await confirm("Replace every budget with observed max + margin?")) onSuggest(margin, true);
  };

  return (
    <section className="panel budgets-panel" aria-labelledby="budgets-title">
      <div className="panel-header budgets-header">
        <div>
          <h2 id="budgets-title" className="panel-title budgets-title">
            SLA Timing Budgets <ConceptHelp label="SLA" content={CONCEPT_TEXTS.sla} />
          </h2>
          <p className="panel-subtitle">
            Budgets apply per function name to the largest measured max across call sites and persist across captures.
            Celqor budgets override firmware-reported ones. They are not WCET bounds and do not guarantee the deadline.
            {isDemo && " Demo data is simulated."}
          </p>
          <p className="budgets-status" role="status" aria-live="polite">
            {budgetStatusLine(rows)}
          </p>
        </div>
      </div>
      <div className="budgets-controls">
        <label className="budgets-field">
          <span className="control-label">At-risk threshold (% of budget used)</span>
          <input
            id="sla-warn"
            className="text-input"
            type="number"
            min={1}
            max={100}
            step={1}
            value={warnText}
            onChange={(e) => onWarnChange(e.target.value)}
            onBlur={() => setWarnText(String(warnPercent))}
          />
        </label>
        <label className="budgets-field">
          <span className="control-label">Suggest budgets: observed max + margin (%)</span>
          <input
            id="sla-margin"
            className="text-input"
            type="number"
            min={0}
            max={1000}
            step={1}
            value={marginText}
            aria-invalid={margin === null}
            onChange={(e) => setMarginText(e.target.value)}
          />
        </label>
        <div className="budgets-buttons">
          <button
            type="button"
            className="btn btn-secondary"
            disabled={!canSuggest}
            onClick={() => margin !== null && onSuggest(margin, false)}
          >
            Fill missing budgets
          </button>
          <button type="button" className="btn btn-warning" disabled={!canSuggest} onClick={() => void onReplaceAll()}>
            Replace all budgets
          </button>
          <button type="button" className="btn btn-secondary" disabled={!hasPageBudgets} onClick={onClearCelqor}>
            Clear Celqor budgets
          </button>
        </div>
      </div>
      {rows.length === 0 ? (
        <p className="budgets-empty">Load or capture a snapshot to set budgets.</p>
      ) : (
        <BudgetTable {...props} />
      )}
    </section>
  );
}

function BudgetTable({ rows, onSetBudget, frequency, unit }: BudgetsPanelViewProps) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const { indices, padTop, padBottom } = useWindowedRows(rows.length, kBudgetRowHeight, scrollRef);
  const fmt = (v: number) => formatCycles(v, unit, frequency);
  return (
    <div
      ref={scrollRef}
      className="table-container budgets-scroll"
      role="region"
      aria-label="SLA budgets table"
      tabIndex={0}
    >
      <table className="metrics-table budgets-table" aria-rowcount={rows.length + 1}>
        <colgroup>
          <col style={{ width: 260 }} />
          <col style={{ width: 170 }} />
          <col style={{ width: 180 }} />
          <col style={{ width: 140 }} />
          <col style={{ width: 140 }} />
          <col style={{ width: 90 }} />
          <col style={{ width: 100 }} />
        </colgroup>
        <thead>
          <tr aria-rowindex={1}>
            <th scope="col">Function</th>
            <th scope="col">Status</th>
            <th scope="col">Budget (cycles)</th>
            <th scope="col" className="num">
              Observed max
            </th>
            <th scope="col" className="num">
              Headroom
            </th>
            <th scope="col" className="num">
              Used
            </th>
            <th scope="col">Source</th>
          </tr>
        </thead>
        <tbody>
          {padTop > 0 && <tr aria-hidden="true" className="metrics-spacer" style={{ height: padTop }} />}
          {indices.map((i) => {
            const row = rows[i] as BudgetRow;
            return (
              <tr key={row.functionName} aria-rowindex={i + 2} className="budget-row">
                <th scope="row" className="budget-name" title={row.functionName}>
                  {row.functionName}
                </th>
                <td>
                  <span className={`badge ${kBadgeClass[row.status]}`}>{row.status}</span>
                  {row.firmwareBreaches > 0 && <span className="dim">{` (fw ${row.firmwareBreaches}x)`}</span>}
                </td>
                <td>
                  <BudgetField key={`${row.budget ?? ""}:${row.source ?? ""}`} row={row} onSetBudget={onSetBudget} />
                  {row.budget !== null && <div className="dim mono">{fmt(row.budget)}</div>}
                </td>
                <td className="num mono">{fmt(row.observedMax)}</td>
                <td className={row.headroom !== null && row.headroom < 0 ? "num mono text-danger" : "num mono"}>
                  {row.headroom === null ? "N/A" : fmt(row.headroom)}
                </td>
                <td className="num mono">{row.usedPercent === null ? "N/A" : `${row.usedPercent.toFixed(1)}%`}</td>
                <td>{row.source ?? "—"}</td>
              </tr>
            );
          })}
          {padBottom > 0 && <tr aria-hidden="true" className="metrics-spacer" style={{ height: padBottom }} />}
        </tbody>
      </table>
    </div>
  );
}

/** The budget of one name; committed when it loses focus (or on Enter). Re-created when the budget changes. */
function BudgetField({
  row,
  onSetBudget,
}: {
  row: BudgetRow;
  onSetBudget: (name: string, cycles: number | null) => void;
}) {
  const initial = row.budget === null ? "" : String(row.budget);
  const [text, setText] = useState(initial);
  const commit = () => {
    const result = commitBudgetField(text, row);
    if (result.kind === "set") onSetBudget(row.functionName, result.cycles);
    else if (result.kind === "remove") onSetBudget(row.functionName, null);
    else setText(initial);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") commit();
  };
  return (
    <input
      className="text-input budget-input mono"
      type="number"
      min={1}
      step={1}
      placeholder="none"
      aria-label={`Budget for ${row.functionName}`}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={onKeyDown}
    />
  );
}
