// Budget entry in cycles, microseconds or milliseconds. Time entries are converted to whole cycles
// from their decimal text exactly; switching the unit rewrites the text so that it reads back as the
// same cycles, so switching back and forth never changes the budget.

import { useId, useState } from "react";

import { formatBudgetEntry, isEntryClock, parseBudgetEntry } from "../../model/analysis/budget_text.ts";
import type { BudgetEntryUnit } from "../../model/analysis/budget_text.ts";
import { formatCycles } from "../../model/text/units.ts";

export interface BudgetEditorProps {
  initialCycles: number;
  clock: number;
  disabled: boolean;
  onApply: (cycles: number) => void;
}

const kUnitLabels: Record<BudgetEntryUnit, string> = {
  cycles: "Cycles",
  us: "Microseconds (µs)",
  ms: "Milliseconds (ms)",
};

export function BudgetEditor({ initialCycles, clock, disabled, onApply }: BudgetEditorProps) {
  const [unit, setUnit] = useState<BudgetEntryUnit>("cycles");
  const [text, setText] = useState(String(initialCycles));
  const [error, setError] = useState("");
  const fieldId = useId();
  const helpId = useId();
  const errorId = useId();
  const clockKnown = isEntryClock(clock);
  const parsed = parseBudgetEntry(text, unit, clock);

  const changeUnit = (next: BudgetEntryUnit) => {
    const result = parseBudgetEntry(text, unit, clock);
    if (!result.ok) {
      setError(result.error);
      return;
    }
    setText(formatBudgetEntry(result.value, next, clock));
    setUnit(next);
    setError("");
  };

  const apply = () => {
    if (parsed.ok) {
      onApply(parsed.value);
      setError("");
    } else {
      setError(parsed.error);
    }
  };

  const help =
    (parsed.ok ? `Will apply ${formatCycles(parsed.value, "us", clock)}.` : "Enter a positive budget.") +
    (clockKnown
      ? " Microsecond values round down to whole cycles."
      : " Target clock unknown; microsecond entry unavailable.") +
    " Celqor comparison only; does not program the target.";

  return (
    <div className="budget-editor">
      <div className="budget-editor-row">
        <label htmlFor={fieldId} className="control-label">
          Execution budget
        </label>
        <input
          id={fieldId}
          className="text-input mono budget-editor-field"
          type="number"
          min={unit === "cycles" ? 1 : undefined}
          step={unit === "cycles" ? 1 : "any"}
          value={text}
          disabled={disabled}
          aria-describedby={error ? `${helpId} ${errorId}` : helpId}
          aria-invalid={error !== "" || undefined}
          onChange={(e) => {
            setText(e.target.value);
            setError("");
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") apply();
          }}
        />
        <select
          className="select-input"
          aria-label="Budget entry unit"
          value={unit}
          disabled={disabled}
          onChange={(e) => changeUnit(e.target.value as BudgetEntryUnit)}
        >
          {(Object.keys(kUnitLabels) as BudgetEntryUnit[]).map((u) => (
            <option key={u} value={u} disabled={u !== "cycles" && !clockKnown}>
              {kUnitLabels[u]}
            </option>
          ))}
        </select>
        <button type="button" className="btn btn-primary" disabled={disabled} onClick={apply}>
          Apply budget
        </button>
      </div>
      <p id={helpId} className="dim budget-editor-help">
        {help}
      </p>
      {error !== "" && (
        <p id={errorId} role="alert" className="text-danger budget-editor-error">
          {error}
        </p>
      )}
    </div>
  );
}
