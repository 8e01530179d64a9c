// The call tree view's lower panel: the caller → callee hierarchy as a windowed table, with expand and
// collapse controls and the note of a tree cut at its node budget.

import { ChevronDown, ChevronRight, ChevronsDown, ChevronsUp } from "lucide-react";
import type { RefObject } from "react";

import type { CallTree } from "../../model/analysis/call_tree.ts";
import { hex8 } from "../../model/formats/prof_bin/reader.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { WindowedGrid } from "../../widgets/WindowedGrid.tsx";
import type { GridRow, WindowedGridHandle } from "../../widgets/WindowedGrid.tsx";
import { isExpanded, rowPath } from "./rows.ts";
import type { Expansion, TreeRow } from "./rows.ts";
import { hasSigmaEstimate, rowMark } from "./selectors.ts";

const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

const kColumns = "minmax(400px, 3fr) 80px 120px 120px 110px 200px 150px";
const kMinWidth = 1180;
const kRowHeight = 34;
const kRowClass = { selected: "tree-row-selected", related: "callsite-highlight" } as const;

export interface CallTreeTableProps {
  tree: CallTree;
  rows: readonly TreeRow[];
  expansion: Expansion;
  recordOf(fnAddress: number, callerSite: number): MetricRecord | undefined;
  selected: MetricRecord | null;
  /** The hovered function whose other edges are marked, or null. */
  marked: number | null;
  fmt: (cycles: number) => string;
  gridRef: RefObject<WindowedGridHandle | null>;
  onToggle(id: string): void;
  onExpandAll(): void;
  onCollapseAll(): void;
  onChoose(record: MetricRecord): void;
  onHover(fnAddress: number | null): void;
}

export function CallTreeTable(props: CallTreeTableProps) {
  const { tree, rows, selected, marked, fmt } = props;
  const truncation = tree.truncation;

  const row = (index: number): GridRow => {
    const { node, depth } = rows[index] as TreeRow;
    const record = props.recordOf(node.fnAddress, node.callerSite);
    const mark = rowMark(node, selected, marked);
    const open = isExpanded(props.expansion, node.id);
    return {
      key: rowPath(rows, index),
      className: mark === null ? "" : kRowClass[mark],
      onMouseEnter: () => props.onHover(node.fnAddress),
      cells: [
        <div className="tree-name-cell" style={{ paddingLeft: depth * 22 + 8 }}>
          {node.children.length > 0 ? (
            <button
              type="button"
              className="btn-icon tree-toggle"
              aria-label={`${open ? "Collapse" : "Expand"} ${node.functionName}`}
              aria-expanded={open}
              onClick={() => props.onToggle(node.id)}
            >
              {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
            </button>
          ) : (
            <span className="tree-toggle-spacer" />
          )}
          <button
            type="button"
            className="tree-fn-btn"
            title={node.functionName}
            disabled={!record}
            aria-current={mark === "selected" ? "true" : undefined}
            onClick={() => record && props.onChoose(record)}
          >
            {node.functionName}
          </button>
          <code className="tree-addr">{hex8(node.fnAddress)}</code>
          {node.omittedChildren > 0 && (
            <span className="tree-cut">+{grouped.format(node.omittedChildren)} callees not shown</span>
          )}
        </div>,
        <span className="num-cell">{grouped.format(node.calls)}</span>,
        <span className="num-cell">{fmt(node.inclusiveCycles)}</span>,
        <span className="num-cell">{fmt(node.selfCycles)}</span>,
        <span className="num-cell bold-amber">{fmt(node.maxCycles)}</span>,
        <span className="num-cell">
          +{fmt(node.jitterCycles)}{" "}
          <span className="jitter-sigma">
            σ est. {record && hasSigmaEstimate(record) ? fmt(record.stddevCycles) : "unavailable"}
          </span>
        </span>,
        <span className="share-cell">
          <span className="share-track" aria-hidden>
            <span className="mini-share-fill" style={{ width: `${Math.min(100, node.sharePercent)}%` }} />
          </span>
          {node.sharePercent.toFixed(1)}%
        </span>,
      ],
    };
  };

  return (
    <section className="panel" aria-label="Call tree">
      <div className="panel-header">
        <div>
          <h2 className="panel-title">Caller → Callee Execution Graph (Call Tree Inspector)</h2>
          <p className="panel-subtitle">
            Synthesized from dual-key edge profiling (<code>make_edge_key(this_fn, call_site)</code>)
          </p>
        </div>
        <div className="calltree-actions">
          <button type="button" className="btn btn-secondary btn-sm" onClick={props.onExpandAll}>
            <ChevronsDown size={14} aria-hidden /> [+] Expand All
          </button>
          <button type="button" className="btn btn-secondary btn-sm" onClick={props.onCollapseAll}>
            <ChevronsUp size={14} aria-hidden /> [-] Collapse All
          </button>
        </div>
      </div>
      {truncation && (
        <p className="tree-truncated" role="status">
          <strong>Tree truncated:</strong> expansion stopped at {grouped.format(tree.nodeCount)} nodes (budget{" "}
          {grouped.format(truncation.nodeBudget)}); {truncation.exact ? "" : "more than "}
          {grouped.format(truncation.omittedNodes)} further nodes of the complete tree are not shown. Rows marked
          “callees not shown” end at the cut.
        </p>
      )}
      <WindowedGrid
        handle={props.gridRef}
        regionLabel="Call tree table, scroll horizontally"
        tableLabel="Call hierarchy"
        className="calltree-grid"
        columns={kColumns}
        minWidth={kMinWidth}
        maxHeight="min(620px, 70vh)"
        rowHeight={kRowHeight}
        rowCount={rows.length}
        row={row}
        onMouseLeave={() => props.onHover(null)}
        header={[
          "Call Hierarchy (Function & Address)",
          <span className="num-cell">Calls</span>,
          <span className="num-cell">Inclusive</span>,
          <span className="num-cell">Self</span>,
          <span className="num-cell">Max / WCET</span>,
          <span className="num-cell">
            Jitter (+Δ / est. <span className="no-caps">σ</span>)
          </span>,
          "Inclusive Share",
        ]}
      />
    </section>
  );
}
