// The "Call Tree" view: a self-cycle treemap above the expandable caller → callee hierarchy. Choosing
// a tile or a row selects that edge for the inspector, expands the tree and scrolls the edge's row
// into view; the treemap outlines the selected edge, so the two stay in step.

import { useCallback, useEffect, useRef, useState } from "react";

import { selectSelectedRecord, selectViewSnapshot } from "../../core/selectors.ts";
import type { Theme } from "../../core/state.ts";
import { useAction, useAppState } from "../../app/hooks.ts";
import type { TreemapTile } from "../../model/analysis/treemap_layout.ts";
import type { MetricRecord } from "../../model/formats/records.ts";
import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import type { WindowedGridHandle } from "../../widgets/WindowedGrid.tsx";
import { CallTreeTable } from "./CallTreeTable.tsx";
import { carryExpansion, toggleExpansion } from "./rows.ts";
import type { Expansion } from "./rows.ts";
import { dashedTiles, deriveCallTreeData, focusTile, markedFunction, rowIndexOf, treeRows } from "./selectors.ts";
import { TreemapPanel } from "./TreemapPanel.tsx";
import "./calltree.css";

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

  const rows = treeRows(tree, current);
  const focus = focusTile(tiles, selected);
  const marked = markedFunction(hoveredFn, edgesPerFunction);
  const dashed = dashedTiles(tiles, focus, selected, marked);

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
    const index = rowIndexOf(rows, scrollTarget);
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

  return (
    <div className="calltree-view">
      <TreemapPanel
        tiles={tiles}
        focus={focus}
        dashed={dashed}
        cursor={cursor}
        fmt={fmt}
        selfCycles={selfCycles}
        onCursor={(i) => {
          setCursor(i);
          setHoveredFn(tiles[i]?.record.fnAddress ?? null);
        }}
        onChoose={(i) => {
          const tile = tiles[i];
          if (tile) choose(tile.record);
        }}
        onHover={(i) => setHoveredFn(tiles[i]?.record.fnAddress ?? null)}
        theme={theme}
      />
      <CallTreeTable
        tree={tree}
        rows={rows}
        expansion={current}
        recordOf={data.recordOf}
        selected={selected}
        marked={marked}
        fmt={fmt}
        gridRef={gridRef}
        onToggle={(id) => setExpansion(toggleExpansion(current, id))}
        onExpandAll={expandAll}
        onCollapseAll={() => setExpansion({ kind: "ids", expanded: new Set() })}
        onChoose={choose}
        onHover={setHoveredFn}
      />
    </div>
  );
}
