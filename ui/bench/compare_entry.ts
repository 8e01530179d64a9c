// The pure functions under measurement, bundled for the page context of the benchmark.

import { buildCallTreeDetailed } from "../src/model/analysis/call_tree.ts";
import { evaluateRegressionGate } from "../src/model/analysis/regression_gate.ts";
import { compareSnapshots } from "../src/model/analysis/snapshot_comparison.ts";
import { layoutTreemap } from "../src/model/analysis/treemap_layout.ts";
import { renderTreemap } from "../src/features/calltree/treemap_render.ts";
import { visibleRows } from "../src/features/calltree/rows.ts";
import { denseGraph, treeProfile, treeSymbols } from "./compare_data.ts";

Object.assign(globalThis, {
  celqorBench: {
    buildCallTreeDetailed,
    compareSnapshots,
    evaluateRegressionGate,
    layoutTreemap,
    denseGraph,
    treeProfile,
    treeSymbols,
    renderTreemap,
    visibleRows,
  },
});
