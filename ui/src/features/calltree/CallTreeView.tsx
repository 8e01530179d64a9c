// The "Call Tree" view: a self-cycle treemap above the expandable caller → callee hierarchy. Choosing
// a tile or a row selects that edge for the inspector, expands the tree and scrolls the edge's row
// into view; the treemap outlines the selected edge, so the two stay in step.

import { ChevronDown, ChevronRight, ChevronsDown, ChevronsUp } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { selectSelectedRecord, selectViewSnapshot } from "../../core/selectors.ts";
import type { Theme } from "../../core/state.ts";
import { useAction, useAppState } from "../../app/hooks.ts";
import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import { hex8 } from "../../model/formats/prof_bin/reader.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { WindowedGrid } from "../../widgets/WindowedGrid.tsx";
import type { GridRow, WindowedGridHandle } from "../../widgets/WindowedGrid.tsx";
import { carryExpansion, isExpanded, rowPath, toggleExpansion, visibleRows } from "./rows.ts";
import type { Expansion, TreeRow } from "./rows.ts";
import { deriveCallTreeData } from "./selectors.ts";
import { TreemapCanvas } from "./TreemapCanvas.tsx";
import { shareText } from "./treemap_render.ts";
import "./calltree.css";

const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

const kColumns = "minmax(400px, 3fr) 80px 120px 120px 110px 200px 150px";
const kMinWidth = 1180;
const kRowHeight = 34;

/** σ is an estimate from the histogram: shown only with a call and at least two bucketed durations. */
function sigmaText(record: MetricRecord | undefined, unit: DisplayUnit, frequency: number): string {
  if (!record || record.callCount <= 0) return "unavailable";
  const bucketed = record.buckets.reduce((sum, count) => sum + count, 0);
  return bucketed >= 2 ? formatCycles(record.stddevCycles, unit, frequency) : "unavailable";
}

function sameEdge(
  a: { fnAddress: number; callerSite: number } | null | undefined,
  b: { fnAddress: number; callerSite: number } | null | undefined,
): boolean {
  return !!a && !!b && a.fnAddress === b.fnAddress && a.callerSite === b.callerSite;
}

export function CallTreeView() {
  const dump = useAppState(selectViewSnapshot);
  const unit = useAppState((s) => s.settings.unit);
  const selected = useAppState(selectSelectedRecord);
  const theme = useAppState((s) => s.settings.theme);
  const select = useAction("function-select").run;
  const inspect = useCallback((record: MetricRecord) => void select({ record, open: true }), [select]);
  if (!dump) return null;
  return (
    <CallTreePanels
      records={dump.records}
      frequency={dump.header.frequency}
      unit={unit}
      selected={selected}
      onInspect={inspect}
      theme={theme}
    />
  );
}

export interface CallTreePanelsProps {
  records: readonly MetricRecord[];
  frequency: number;
  unit: DisplayUnit;
  selected: MetricRecord | null;
  onInspect(record: MetricRecord): void;
  theme: Theme;
}

export function CallTreePanels({ records, frequency, unit, selected: given, onInspect, theme }: CallTreePanelsProps) {
  const data = deriveCallTreeData(records);
  const { tree, tiles, edgesPerFunction } = data;
  const [expansion, setExpansion] = useState<Expansion>(() => ({ kind: "all", tree, collapsed: new Set() }));
  const [localChoice, setLocalChoice] = useState<MetricRecord | null>(null);
  const [hoveredFn, setHoveredFn] = useState<number | null>(null);
  const [cursor, setCursor] = useState(-1);
  const [scrollTarget, setScrollTarget] = useState<MetricRecord | null>(null);
  const gridRef = useRef<WindowedGridHandle>(null);
  const selected = given ?? localChoice;
  const fmt = useCallback((value: number) => formatCycles(value, unit, frequency), [unit, frequency]);

  // A new snapshot while the view is open: known ids keep their state, new ids start collapsed.
  const [shownTree, setShownTree] = useState(tree);
  let current = expansion;
  if (shownTree !== tree) {
    if (current.kind === "all" && current.tree === shownTree) current = carryExpansion(current, shownTree.roots);
    setShownTree(tree);
    setExpansion(current);
  }
  const expandAll = useCallback(() => setExpansion({ kind: "all", tree, collapsed: new Set() }), [tree]);

  const rows = useMemo(() => visibleRows(tree.roots, (id) => isExpanded(current, id)), [tree, current]);

  const focus = useMemo(() => {
    if (tiles.length === 0) return -1;
    const i = selected ? tiles.findIndex((t) => sameEdge(t.record, selected)) : -1;
    return i >= 0 ? i : 0;
  }, [tiles, selected]);

  // The hovered function marks its other edges only when it has more than one.
  const marked = hoveredFn !== null && (edgesPerFunction.get(hoveredFn) ?? 0) > 1 ? hoveredFn : null;
  const dashed = useMemo(() => {
    const out = new Set<number>();
    tiles.forEach((t, i) => {
      if (i === focus) return;
      if ((selected && t.record.fnAddress === selected.fnAddress) || t.record.fnAddress === marked) out.add(i);
    });
    return out;
  }, [tiles, focus, selected, marked]);

  const choose = useCallback(
    (record: MetricRecord) => {
      setLocalChoice(record);
      expandAll();
      setScrollTarget(record);
      onInspect(record);
    },
    [expandAll, onInspect],
  );

  useEffect(() => {
    if (!scrollTarget) return;
    const index = rows.findIndex((r) => sameEdge(r.node, scrollTarget));
    if (index >= 0) gridRef.current?.scrollToIndex(index, true);
    setScrollTarget(null);
  }, [scrollTarget, rows]);

  const selfCycles = useCallback((tile: TreemapTile) => fmt(tile.record.totalCycles), [fmt]);

  if (records.length === 0) {
    return (
      <section className="panel empty-panel" aria-label="Call tree">
        <h2 className="panel-title">No call-tree records</h2>
        <p className="panel-subtitle">Load a snapshot with function and caller edges to inspect its hierarchy.</p>
      </section>
    );
  }

  const detailTile = tiles[cursor >= 0 ? cursor : focus];
  const truncation = tree.truncation;

  const row = (index: number): GridRow => {
    const { node, depth } = rows[index] as TreeRow;
    const record = data.recordOf(node.fnAddress, node.callerSite);
    const isSelected = sameEdge(node, selected);
    const highlight = !isSelected && ((selected && node.fnAddress === selected.fnAddress) || node.fnAddress === marked);
    const open = isExpanded(current, node.id);
    const toggle = () => setExpansion(toggleExpansion(current, node.id));
    return {
      key: rowPath(rows, index),
      className: isSelected ? "tree-row-selected" : highlight ? "callsite-highlight" : "",
      onMouseEnter: () => setHoveredFn(node.fnAddress),
      cells: [
        <div className="tree-name-cell" style={{ paddingLeft: depth * 22 + 8 }}>
          {node.children.length > 0 ? (
            <button
              type="button"
              className="btn-icon tree-toggle"
              aria-label={`${open ? "Collapse" : "Expand"} ${node.functionName}`}
              aria-expanded={open}
              onClick={toggle}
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
            aria-current={isSelected ? "true" : undefined}
            onClick={() => record && choose(record)}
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
          +{fmt(node.jitterCycles)} <span className="jitter-sigma">σ est. {sigmaText(record, unit, frequency)}</span>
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
    <div className="calltree-view">
      <section className="panel" aria-label="Where cycles are spent">
        <div className="panel-header">
          <div>
            <h2 className="panel-title">Where cycles are spent</h2>
            <p className="panel-subtitle">
              Tile area represents aggregate self cycles per caller edge. Select a tile to inspect it and reveal its
              call-tree row.
            </p>
          </div>
        </div>
        <p className="treemap-detail" aria-live="polite">
          {detailTile ? (
            <>
              <strong>{detailTile.record.functionName}</strong>
              <span>Caller: {detailTile.record.callerName}</span>
              <span>{shareText(detailTile)} of self cycles</span>
              <span>Self: {fmt(detailTile.record.totalCycles)}</span>
              <span>Observed max: {fmt(detailTile.record.maxCycles)}</span>
            </>
          ) : (
            "No measured cycles. Load or capture a snapshot."
          )}
        </p>
        <div className="treemap-body">
          <TreemapCanvas
            tiles={tiles}
            focus={focus}
            dashed={dashed}
            cursor={cursor}
            onCursor={(i) => {
              setCursor(i);
              setHoveredFn(tiles[i]?.record.fnAddress ?? null);
            }}
            selfCycles={selfCycles}
            onChoose={(i) => {
              const tile = tiles[i];
              if (tile) choose(tile.record);
            }}
            onHover={(i) => setHoveredFn(tiles[i]?.record.fnAddress ?? null)}
            theme={theme}
          />
        </div>
      </section>

      <section className="panel" aria-label="Call tree">
        <div className="panel-header">
          <div>
            <h2 className="panel-title">Caller → Callee Execution Graph (Call Tree Inspector)</h2>
            <p className="panel-subtitle">
              Synthesized from dual-key edge profiling (<code>make_edge_key(this_fn, call_site)</code>)
            </p>
          </div>
          <div className="calltree-actions">
            <button type="button" className="btn btn-secondary btn-sm" onClick={expandAll}>
              <ChevronsDown size={14} aria-hidden /> [+] Expand All
            </button>
            <button
              type="button"
              className="btn btn-secondary btn-sm"
              onClick={() => setExpansion({ kind: "ids", expanded: new Set() })}
            >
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
          handle={gridRef}
          regionLabel="Call tree table, scroll horizontally"
          tableLabel="Call hierarchy"
          className="calltree-grid"
          columns={kColumns}
          minWidth={kMinWidth}
          maxHeight="min(620px, 70vh)"
          rowHeight={kRowHeight}
          rowCount={rows.length}
          row={row}
          onMouseLeave={() => setHoveredFn(null)}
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
    </div>
  );
}
