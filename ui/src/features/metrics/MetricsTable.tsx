// The "Metrics" table: one row per caller edge (MetricRow.tsx) with a filter, sortable columns and
// optional columns (ColumnMenu.tsx).
//
// Up to 65,535 rows are shown without paging: the body is windowed (only the rows in view, plus a
// few, are in the DOM) inside a scroll box whose header stays put. Derived data is memoised on its
// inputs: the search index and grand total on the records, the visible order on the records,
// filter and sort, and each row on its record, share, unit, columns and selection.

import { ArrowDown, ArrowUp, Search } from "lucide-react";
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";

import type { MetricRecord } from "../../model/formats/records.ts";
import {
  METRIC_HEADERS,
  grandTotal,
  kDefaultSortKey,
  metricsIndexFor,
  nextSort,
  sharePercent,
  visibleMetrics,
} from "../../model/analysis/metrics_rows.ts";
import type { MetricColumnId, MetricColumnSpec, MetricSortKey } from "../../model/analysis/metrics_rows.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { ConceptHelp } from "../../widgets/ConceptHelp.tsx";
import { useWindowedRows } from "../../widgets/useWindowedRows.ts";
import { ColumnMenu, allColumns } from "./ColumnMenu.tsx";
import { MetricRow } from "./MetricRow.tsx";
import "./metrics.css";

export interface MetricsTableProps {
  records: readonly MetricRecord[];
  frequency: number;
  /** `fnAddress` of the inspected edge; every edge of that function is highlighted. */
  selectedAddress: number | null;
  onSelect: (record: MetricRecord) => void;
  unit: DisplayUnit;
  /** The snapshot shown is about to be replaced by one not rendered yet (the table is busy). */
  pending?: boolean;
}

/** Fixed row height in pixels: windowing needs no measuring, so scrolling does no layout reads. */
export const kMetricsRowHeight = 52;
const kOverscan = 3;

/** A header as the table reads it: a column of `METRIC_HEADERS`. */
type HeaderSpec = MetricColumnSpec & { column: MetricColumnId | null; sortKey: MetricSortKey | null };

const HEADERS: readonly HeaderSpec[] = METRIC_HEADERS;

type SortState = { key: MetricSortKey; descending: boolean };

export function MetricsTable({
  records,
  frequency,
  selectedAddress,
  onSelect,
  unit,
  pending = false,
}: MetricsTableProps) {
  const [filter, setFilter] = useState("");
  const [sort, setSort] = useState<SortState>({ key: kDefaultSortKey, descending: true });
  const [columns, setColumns] = useState<ReadonlySet<MetricColumnId>>(allColumns);

  const index = useMemo(() => metricsIndexFor(records), [records]);
  const total = useMemo(() => grandTotal(records), [records]);
  const order = useMemo(() => visibleMetrics(index, filter, sort.key, sort.descending), [index, filter, sort]);
  const headers = useMemo(() => HEADERS.filter((h) => h.column === null || columns.has(h.column)), [columns]);

  const onHeaderSort = useCallback((key: MetricSortKey) => setSort((s) => nextSort(s, key)), []);

  return (
    <section className="panel metrics-panel" aria-label="Runtime metrics" aria-busy={pending}>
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
      <MetricsGrid
        records={records}
        order={order}
        total={total}
        headers={headers}
        columns={columns}
        sort={sort}
        onSort={onHeaderSort}
        resetKey={`${filter}\u0000${sort.key}\u0000${sort.descending}`}
        unit={unit}
        frequency={frequency}
        selectedAddress={selectedAddress}
        onSelect={onSelect}
        empty={
          pending
            ? ""
            : records.length === 0
              ? "No metric records are available in this snapshot."
              : "No functions match the current filter."
        }
      />
    </section>
  );
}

interface GridProps {
  records: readonly MetricRecord[];
  /** Indices into `records`, in display order. */
  order: readonly number[];
  total: number;
  headers: readonly HeaderSpec[];
  columns: ReadonlySet<MetricColumnId>;
  sort: SortState;
  onSort: (key: MetricSortKey) => void;
  /** Changes when the filter or the sort changes: the list then starts again at its top. */
  resetKey: string;
  unit: DisplayUnit;
  frequency: number;
  selectedAddress: number | null;
  onSelect: (record: MetricRecord) => void;
  /** The one row shown when `order` is empty. */
  empty: string;
}

/**
 * The scroll box and the table; scrolling re-renders only this, and only the rows in view. The table
 * is ARIA-roled blocks rather than <table>: each body row is absolutely placed with a fixed size and
 * full containment, so replacing the rows in view lays out those rows only, not a whole table.
 */
const MetricsGrid = memo(function MetricsGrid(props: GridProps) {
  const {
    records,
    order,
    total,
    headers,
    columns,
    sort,
    onSort,
    resetKey,
    unit,
    frequency,
    selectedAddress,
    onSelect,
    empty,
  } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const { indices, isScrolling } = useWindowedRows(order.length, kMetricsRowHeight, scrollRef, kOverscan);
  const tableWidth = headers.reduce((sum, h) => sum + h.width, 0);
  const template = headers.map((h, i) => (i === 0 ? `minmax(${h.width}px, 1fr)` : `${h.width}px`)).join(" ");

  // The last scroll position, as scroll events report it: reading it back from the element here
  // would force a layout in the middle of a commit.
  const scrolledTo = useRef(0);
  useLayoutEffect(() => {
    if (scrolledTo.current > 0 && scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [resetKey]);

  return (
    <div
      ref={scrollRef}
      className="table-container metrics-scroll"
      role="region"
      aria-label="Metrics table, scroll horizontally"
      tabIndex={0}
      onScroll={(e) => {
        scrolledTo.current = e.currentTarget.scrollTop;
      }}
    >
      <div
        className="metrics-grid"
        role="table"
        aria-label="Metrics"
        aria-rowcount={order.length + 1}
        style={{ minWidth: tableWidth, ["--metrics-columns" as string]: template }}
      >
        <div role="rowgroup" className="metrics-head">
          <HeaderRow headers={headers} sort={sort} onSort={onSort} />
        </div>
        {/* While scrolling, rows take no pointer events: no hover restyling of the rows passing under the pointer. */}
        <div
          role="rowgroup"
          className={isScrolling ? "metrics-body metrics-scrolling" : "metrics-body"}
          style={{ height: Math.max(1, order.length) * kMetricsRowHeight }}
        >
          {order.length === 0 ? (
            <div role="row" className="metrics-row metrics-empty-row">
              <div role="cell" className="metrics-cell">
                {empty}
              </div>
            </div>
          ) : (
            indices.map((i) => {
              const record = records[order[i] as number] as MetricRecord;
              // Keys by slot, not by record: while scrolling, a row's elements are reused for the
              // record that moves into its place instead of being created anew.
              return (
                <MetricRow
                  key={i % indices.length}
                  rowIndex={i + 2}
                  top={i * kMetricsRowHeight}
                  record={record}
                  share={sharePercent(record, total)}
                  columns={columns}
                  unit={unit}
                  frequency={frequency}
                  selected={record.fnAddress === selectedAddress}
                  onSelect={onSelect}
                />
              );
            })
          )}
        </div>
      </div>
    </div>
  );
});

const HeaderRow = memo(function HeaderRow({
  headers,
  sort,
  onSort,
}: {
  headers: readonly HeaderSpec[];
  sort: SortState;
  onSort: (key: MetricSortKey) => void;
}) {
  return (
    <div role="row" aria-rowindex={1} className="metrics-row metrics-head-row">
      {headers.map((h) => (
        <HeaderCell key={h.text} spec={h} sort={sort} onSort={onSort} />
      ))}
    </div>
  );
});

function HeaderCell({
  spec,
  sort,
  onSort,
}: {
  spec: HeaderSpec;
  sort: SortState;
  onSort: (key: MetricSortKey) => void;
}) {
  const active = spec.sortKey !== null && spec.sortKey === sort.key;
  const help = spec.help ? <ConceptHelp label={spec.help.label} content={spec.help.text} /> : null;
  let inner: ReactNode;
  if (spec.sortKey === null) {
    inner = (
      <span className="th-inner">
        <HeaderText text={spec.text} />
        {help}
      </span>
    );
  } else {
    const key = spec.sortKey;
    inner = (
      <span className="th-inner">
        <button type="button" className="metric-sort" aria-label={`Sort by ${spec.text}`} onClick={() => onSort(key)}>
          <HeaderText text={spec.text} />
          {active &&
            (sort.descending ? <ArrowDown aria-hidden="true" size={12} /> : <ArrowUp aria-hidden="true" size={12} />)}
        </button>
        {help}
      </span>
    );
  }
  return (
    <div
      role="columnheader"
      className={spec.numeric ? "metrics-th num" : "metrics-th"}
      aria-sort={active ? (sort.descending ? "descending" : "ascending") : undefined}
    >
      {inner}
    </div>
  );
}

/** Header text in capitals, except σ: its capital Σ would read as a sum. */
function HeaderText({ text }: { text: string }) {
  const at = text.indexOf("σ");
  if (at < 0) return <span>{text}</span>;
  // One span, so the header's flex gap does not fall between the pieces.
  return (
    <span>
      {text.slice(0, at)}
      <span className="keep-case">σ</span>
      {text.slice(at + 1)}
    </span>
  );
}
