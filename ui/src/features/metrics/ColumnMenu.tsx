// The metrics table's column chooser: a popover of check boxes for the optional columns and, while
// any is hidden, a reset.

import { SlidersHorizontal } from "lucide-react";
import { useState } from "react";

import { METRIC_COLUMNS } from "../../model/analysis/metrics_rows.ts";
import type { MetricColumnId } from "../../model/analysis/metrics_rows.ts";
import { Popover } from "../../widgets/Popover.tsx";

/** Every optional column: the table's start and the reset. */
export const allColumns = (): Set<MetricColumnId> => new Set(METRIC_COLUMNS.map((c) => c.id));

export function ColumnMenu({
  visible,
  onChange,
}: {
  visible: ReadonlySet<MetricColumnId>;
  onChange: (next: ReadonlySet<MetricColumnId>) => void;
}) {
  const [open, setOpen] = useState(false);

  const toggle = (id: MetricColumnId) => {
    const next = new Set(visible);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    onChange(next);
  };

  return (
    <Popover
      open={open}
      onOpenChange={setOpen}
      trigger={
        <>
          <SlidersHorizontal aria-hidden="true" size={14} />
          {`Columns (${visible.size}/${METRIC_COLUMNS.length})`}
        </>
      }
      triggerLabel="Customize columns"
      className="toolbar-popover metrics-columns"
      role="group"
      label="Visible columns"
    >
      <p className="toolbar-hint">Core columns always shown.</p>
      {METRIC_COLUMNS.map((c) => (
        <label key={c.id} className="metrics-column-choice">
          <input type="checkbox" checked={visible.has(c.id)} onChange={() => toggle(c.id)} />
          {c.label}
        </label>
      ))}
      {visible.size < METRIC_COLUMNS.length && (
        <button type="button" className="btn btn-secondary" onClick={() => onChange(allColumns())}>
          Reset columns
        </button>
      )}
    </Popover>
  );
}
