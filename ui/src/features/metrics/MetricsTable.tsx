// The "Metrics" view: one row per caller edge with a filter, sortable columns, optional columns, a
// share bar, a latency sparkline and the edge's SLA badge.
//
// Up to 65,535 rows are shown without paging: the body is windowed (only the rows in view, plus a
// few, are in the DOM) inside a scroll box whose header stays put. Derived data is memoised on its
// inputs: the search index and grand total on the records, the visible order on the records,
// filter and sort, and each row on its record, share, unit, columns and selection.

import { ArrowDown, ArrowUp, ChevronDown, Search, SlidersHorizontal } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { KeyboardEvent, MouseEvent, ReactNode } from "react";

import type { MetricRecord } from "../../model/formats/records.ts";
import { formatEstimate } from "../../model/analysis/kpi.ts";
import {
  METRIC_COLUMNS,
  buildMetricsIndex,
  formatAddress,
  grandTotal,
  kDefaultSortKey,
  nextSort,
  rowKey,
  sharePercent,
  slaBadge,
  sparklineHeights,
  sparklineTooltip,
  visibleMetrics,
} from "../../model/analysis/metrics_rows.ts";
import type { MetricColumnId, MetricSortKey } from "../../model/analysis/metrics_rows.ts";
import { CONCEPT_TEXTS } from "../../model/text/concept_help.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { ConceptHelp } from "../../widgets/ConceptHelp.tsx";
import { useWindowedRows } from "../../widgets/useWindowedRows.ts";
import "./metrics.css";

export interface MetricsTableProps {
  records: readonly MetricRecord[];
  frequency: number;
  /** `fnAddress` of the inspected edge; every edge of that function is highlighted. */
  selectedAddress: number | null;
  onSelect: (record: MetricRecord) => void;
  unit: DisplayUnit;
}

/** Fixed row height in pixels: windowing needs no measuring, so scrolling does no layout reads. */
export const kMetricsRowHeight = 52;
const kOverscan = 8;

const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });
const allColumns = (): Set<MetricColumnId> => new Set(METRIC_COLUMNS.map((c) => c.id));

interface HeaderSpec {
  text: string;
  column: MetricColumnId | null;
  sortKey: MetricSortKey | null;
  help?: { label: string; text: string };
  numeric: boolean;
  /** Column width in pixels (the table is laid out fixed, so widths do not jump while scrolling). */
  width: number;
}

const HEADERS: readonly HeaderSpec[] = [
  { text: "Function", column: null, sortKey: "functionName", numeric: false, width: 220 },
  { text: "Caller Edge", column: "caller", sortKey: "callerName", numeric: false, width: 120 },
  { text: "Calls", column: null, sortKey: "callCount", numeric: true, width: 84 },
  { text: "Total", column: null, sortKey: "totalCycles", numeric: true, width: 160 },
  { text: "Avg", column: "avg", sortKey: "avgCycles", numeric: true, width: 112 },
  { text: "Min", column: "min", sortKey: "minCycles", numeric: true, width: 104 },
  { text: "Max / WCET", column: null, sortKey: "maxCycles", help: { label: "WCET", text: CONCEPT_TEXTS.wcet }, numeric: true, width: 124 },
  { text: "p99 est.", column: "p99", sortKey: "p99Cycles", help: { label: "p99", text: CONCEPT_TEXTS.percentile }, numeric: true, width: 112 },
  {
    text: "Jitter (+Δ / est. σ)",
    column: "jitter",
    sortKey: "jitterCycles",
    help: { label: "estimated spread", text: CONCEPT_TEXTS.welford },
    numeric: true,
    width: 150,
  },
  { text: "Latency", column: "latency", sortKey: null, help: { label: "latency histogram", text: CONCEPT_TEXTS.latency }, numeric: false, width: 96 },
  { text: "SLA Status", column: "sla", sortKey: null, help: { label: "SLA", text: CONCEPT_TEXTS.sla }, numeric: false, width: 170 },
];

export function MetricsTable({ records, frequency, selectedAddress, onSelect, unit }: MetricsTableProps) {
  const [filter, setFilter] = useState("");
  const [sort, setSort] = useState<{ key: MetricSortKey; descending: boolean }>({ key: kDefaultSortKey, descending: true });
  const [columns, setColumns] = useState<ReadonlySet<MetricColumnId>>(allColumns);

  const index = useMemo(() => buildMetricsIndex(records), [records]);
  const total = useMemo(() => grandTotal(records), [records]);
  const order = useMemo(() => visibleMetrics(index, filter, sort.key, sort.descending), [index, filter, sort]);
  const headers = useMemo(() => HEADERS.filter((h) => h.column === null || columns.has(h.column)), [columns]);
  const tableWidth = headers.reduce((sum, h) => sum + h.width, 0);

  const scrollRef = useRef<HTMLDivElement>(null);
  const { indices, padTop, padBottom } = useWindowedRows(order.length, kMetricsRowHeight, scrollRef, kOverscan);

  const onHeaderSort = useCallback((key: MetricSortKey) => setSort((s) => nextSort(s, key)), []);

  let empty: string | null = null;
  if (records.length === 0) empty = "No metric records are available in this snapshot.";
  else if (order.length === 0) empty = "No functions match the current filter.";

  return (
    <section className="panel metrics-panel" aria-label="Runtime metrics">
      <div className="panel-header metrics-header">
        <div>
          <h2 className="panel-title">Runtime Metrics &amp; Estimated Timing Spread</h2>
          <p className="panel-subtitle">
            Use column sort buttons to order results · Select a function to inspect timing and SLA budgets
          </p>
        </div>
        <div className="metrics-controls">
          <label className="metrics-search">
            <Search aria-hidden="true" size={14} />
            <input
              type="search"
              className="search-box"
              aria-label="Filter metrics"
              placeholder="Filter function, caller, address, or source file..."
              value={filter}
              onChange={(e) => setFilter(e.target.value)}
            />
          </label>
          <ColumnMenu visible={columns} onChange={setColumns} />
        </div>
      </div>
      <div
        ref={scrollRef}
        className="table-container metrics-scroll"
        role="region"
        aria-label="Metrics table, scroll horizontally"
        tabIndex={0}
      >
        <table className="metrics-table" aria-rowcount={order.length + 1} style={{ minWidth: tableWidth }}>
          <colgroup>
            {headers.map((h) => (
              <col key={h.text} style={{ width: h.width }} />
            ))}
          </colgroup>
          <thead>
            <tr aria-rowindex={1}>
              {headers.map((h) => (
                <HeaderCell key={h.text} spec={h} sort={sort} onSort={onHeaderSort} />
              ))}
            </tr>
          </thead>
          <tbody>
            {empty !== null ? (
              <tr className="metrics-empty-row">
                <td colSpan={headers.length}>{empty}</td>
              </tr>
            ) : (
              <>
                {padTop > 0 && <tr aria-hidden="true" style={{ height: padTop }} className="metrics-spacer" />}
                {indices.map((i) => {
                  const record = records[order[i] as number] as MetricRecord;
                  return (
                    <MetricRow
                      key={rowKey(record)}
                      rowIndex={i + 2}
                      record={record}
                      share={sharePercent(record, total)}
                      columns={columns}
                      unit={unit}
                      frequency={frequency}
                      selected={record.fnAddress === selectedAddress}
                      onSelect={onSelect}
                    />
                  );
                })}
                {padBottom > 0 && <tr aria-hidden="true" style={{ height: padBottom }} className="metrics-spacer" />}
              </>
            )}
          </tbody>
        </table>
      </div>
    </section>
  );
}

function HeaderCell({
  spec,
  sort,
  onSort,
}: {
  spec: HeaderSpec;
  sort: { key: MetricSortKey; descending: boolean };
  onSort: (key: MetricSortKey) => void;
}) {
  const active = spec.sortKey !== null && spec.sortKey === sort.key;
  const help = spec.help ? <ConceptHelp label={spec.help.label} content={spec.help.text} /> : null;
  let inner: ReactNode;
  if (spec.sortKey === null) {
    inner = (
      <span className="th-inner">
        {spec.text}
        {help}
      </span>
    );
  } else {
    const key = spec.sortKey;
    inner = (
      <span className="th-inner">
        <button type="button" className="metric-sort" aria-label={`Sort by ${spec.text}`} onClick={() => onSort(key)}>
          {spec.text}
          {active && (sort.descending ? <ArrowDown aria-hidden="true" size={12} /> : <ArrowUp aria-hidden="true" size={12} />)}
        </button>
        {help}
      </span>
    );
  }
  return (
    <th
      scope="col"
      className={spec.numeric ? "num" : undefined}
      aria-sort={active ? (sort.descending ? "descending" : "ascending") : undefined}
    >
      {inner}
    </th>
  );
}

interface RowProps {
  rowIndex: number;
  record: MetricRecord;
  share: number;
  columns: ReadonlySet<MetricColumnId>;
  unit: DisplayUnit;
  frequency: number;
  selected: boolean;
  onSelect: (record: MetricRecord) => void;
}

const MetricRow = memo(function MetricRow({ rowIndex, record, share, columns, unit, frequency, selected, onSelect }: RowProps) {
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
    <tr aria-rowindex={rowIndex} className={selected ? "row-selected" : undefined} onClick={onRowClick}>
      <td className="metrics-fn-cell">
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
      </td>
      {columns.has("caller") && (
        <td title={record.callerName}>
          <span className="caller-badge mono">{record.callerName}</span>
        </td>
      )}
      <td className="num mono">{grouped.format(record.callCount)}</td>
      <td className="num" title={total}>
        <div className="mono metrics-cell-line">{total}</div>
        <div className="metrics-total">
          <span className="mini-share" aria-hidden="true">
            <span className="mini-share-fill" style={{ width: `${Math.min(100, share)}%` }} />
          </span>
          <span className="dim mono metrics-share">{share.toFixed(1)}%</span>
        </div>
      </td>
      {columns.has("avg") && <NumberCell text={fmt(record.avgCycles)} />}
      {columns.has("min") && <NumberCell text={fmt(record.minCycles)} />}
      <NumberCell text={fmt(record.maxCycles)} className="bold-amber" />
      {columns.has("p99") && <NumberCell text={formatEstimate(record, "p99Cycles", unit, frequency)} />}
      {columns.has("jitter") && <JitterCell jitter={`+${fmt(record.jitterCycles)}`} sigma={formatEstimate(record, "stddevCycles", unit, frequency)} />}
      {columns.has("latency") && (
        <td>
          <Sparkline buckets={record.buckets} />
        </td>
      )}
      {badge !== null && (
        <td title={badge.text}>
          <span className={`badge ${badge.kind === "breach" ? "badge-danger" : badge.kind === "ok" ? "badge-ok" : "badge-neutral"}`}>
            {badge.text}
          </span>
        </td>
      )}
    </tr>
  );
});

/** A right-aligned value; its full text is the tooltip when the column cuts it. */
function NumberCell({ text, className }: { text: string; className?: string }) {
  return (
    <td className={className ? `num mono ${className}` : "num mono"} title={text}>
      {text}
    </td>
  );
}

function JitterCell({ jitter, sigma }: { jitter: string; sigma: string }) {
  const text = `σ est. ${sigma}`;
  return (
    <td className="num mono" title={`${jitter} ${text}`}>
      <div className="jitter-pk metrics-cell-line">{jitter}</div>{" "}
      <div className="jitter-sigma metrics-cell-line">{text}</div>
    </td>
  );
}

function Sparkline({ buckets }: { buckets: readonly number[] }) {
  const bars = sparklineHeights(buckets);
  return (
    <span className="sparkline" title={sparklineTooltip(buckets)}>
      {bars.map((b, i) => (
        <span key={i} className={b.active ? "spark-bar spark-active" : "spark-bar spark-empty"} style={{ height: `${b.height}%` }} />
      ))}
    </span>
  );
}

function ColumnMenu({ visible, onChange }: { visible: ReadonlySet<MetricColumnId>; onChange: (next: ReadonlySet<MetricColumnId>) => void }) {
  const [open, setOpen] = useState(false);
  const containerRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    const onPointerDown = (e: PointerEvent) => {
      if (containerRef.current && !containerRef.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onPointerDown);
    return () => document.removeEventListener("pointerdown", onPointerDown);
  }, [open]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Escape" && open) {
      e.stopPropagation();
      setOpen(false);
      buttonRef.current?.focus();
    }
  };

  const toggle = (id: MetricColumnId) => {
    const next = new Set(visible);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    onChange(next);
  };

  return (
    <div className="toolbar-menu" ref={containerRef} onKeyDown={onKeyDown}>
      <button
        ref={buttonRef}
        type="button"
        className="btn btn-secondary"
        aria-label="Customize columns"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <SlidersHorizontal aria-hidden="true" size={14} />
        {`Columns (${visible.size}/${METRIC_COLUMNS.length})`}
        <ChevronDown aria-hidden="true" size={14} />
      </button>
      {open && (
        <div className="toolbar-popover metrics-columns" role="group" aria-label="Visible columns">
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
        </div>
      )}
    </div>
  );
}
