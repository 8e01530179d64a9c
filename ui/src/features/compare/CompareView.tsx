// The differential view: a baseline beside the current snapshot, every caller edge with its change,
// and the regression gate with its prerequisites. The threshold and the acknowledgement belong to the
// view: leaving it and coming back starts again at 15 % and unacknowledged.

import { BookmarkCheck, CircleCheck, CircleX, FolderOpen } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import type { ReactNode } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import { selectViewSnapshot, snapshotIntegrityNote } from "../../core/selectors.ts";
import { memoByRef2 } from "../../model/base/memo.ts";
import type { DiffRow, DiffStatus } from "../../model/analysis/diff_rows.ts";
import {
  gateThresholdFromInput,
  kDefaultGateThreshold,
  kMaxGateThreshold,
  kMinGateThreshold,
} from "../../model/analysis/gate_threshold.ts";
import { gateVerdict } from "../../model/analysis/gate_verdict.ts";
import { evaluateRegressionGate } from "../../model/analysis/regression_gate.ts";
import { compareSnapshots } from "../../model/analysis/snapshot_comparison.ts";
import type { ParsedDump } from "../../model/formats/records.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { WindowedGrid, fitColumn } from "../../widgets/WindowedGrid.tsx";
import type { GridRow } from "../../widgets/WindowedGrid.tsx";
import { changeTone, commonFrequency, comparisonColumns, sessionHex, signedCycles } from "./format.ts";
import "./compare.css";

const deriveComparison = memoByRef2(compareSnapshots);
const tallyOf = memoByRef2(evaluateRegressionGate);

const STATUS_BADGE: Record<DiffStatus, string> = {
  IMPROVED: "badge-ok",
  REGRESSED: "badge-danger",
  NEW: "badge-info",
  REMOVED: "badge-neutral",
  UNCHANGED: "badge-neutral",
};

// Status, function and caller; the twelve numeric columns follow, each at least kNumericPx wide and
// wide enough for its longest text. The status column holds the widest badge ("UNCHANGED", bold
// capitals, which are wider than 1ch) with room for wider fallback fonts.
const kTextColumns = "128px minmax(180px, 1.4fr) minmax(170px, 1.2fr)";
const kTextColumnsMinPx = 128 + 180 + 170;
const kNumericPx = 122;
const kRowHeight = 34;
const kHeader = [
  "Status",
  "Function",
  "Caller Edge",
  "Base Total (workload)",
  "Curr Total (workload)",
  "Δ Total (workload)",
  "% Total (workload)",
  "Base Avg",
  "Curr Avg",
  "Δ Avg",
  "% Avg",
  "Base Max",
  "Curr Max",
  "Δ Max (observed)",
  "% Max",
];

/** The "diff" view wired to the store: the baseline's integrity note, then the comparison. */
export function CompareViewConnected() {
  const baseline = useAppState((s) => s.session.baselineDump);
  const current = useAppState(selectViewSnapshot);
  const unit = useAppState((s) => s.settings.unit);
  const baselineNote = useAppState((s) => snapshotIntegrityNote(s.session.baselineDump));
  const pin = useAction("pin");
  const load = useAction("open-baseline");
  return (
    <div className="compare-page">
      {baselineNote && <p className="compare-note capture-warning">Baseline integrity: {baselineNote}</p>}
      <CompareView
        baseline={baseline}
        current={current}
        unit={unit}
        onPinCurrentAsBaseline={pin.run}
        onLoadBaseline={load.run}
        loadDisabledReason={load.disabledReason}
      />
    </div>
  );
}

export interface CompareViewProps {
  baseline: ParsedDump | null;
  current: ParsedDump | null;
  unit: DisplayUnit;
  onPinCurrentAsBaseline?: () => void;
  /** Opens the baseline file picker, which imports the chosen file. */
  onLoadBaseline(): void;
  loadDisabledReason?: string | null;
}

export function CompareView({
  baseline,
  current,
  unit,
  onPinCurrentAsBaseline,
  onLoadBaseline,
  loadDisabledReason,
}: CompareViewProps) {
  return (
    <section className="panel compare-panel" aria-label="Differential comparison">
      <div className="panel-header">
        <div>
          <h2 className="panel-title">
            Differential Profile Comparison &amp; CI Regression Gate (Baseline vs Current)
          </h2>
          {!current && (
            <p className="panel-subtitle">Load or capture a PROF-BIN snapshot to compare against a baseline.</p>
          )}
          {current && !baseline && (
            <p className="panel-subtitle">
              No baseline selected. Pin the current snapshot, then load or capture another run, or load a baseline .bin
              file.
            </p>
          )}
        </div>
        {(!current || !baseline) && (
          <CompareButtons
            current={current}
            onPin={onPinCurrentAsBaseline}
            onLoad={onLoadBaseline}
            loadDisabledReason={loadDisabledReason}
          />
        )}
      </div>
      {baseline && current && (
        <ComparisonBody
          baseline={baseline}
          current={current}
          unit={unit}
          buttons={
            <CompareButtons
              current={current}
              onPin={onPinCurrentAsBaseline}
              onLoad={onLoadBaseline}
              loadDisabledReason={loadDisabledReason}
            />
          }
        />
      )}
    </section>
  );
}

function CompareButtons(props: {
  current: ParsedDump | null;
  onPin?: () => void;
  onLoad(): void;
  loadDisabledReason?: string | null;
}) {
  return (
    <div className="compare-buttons">
      {props.current && props.onPin && (
        <button
          type="button"
          className="btn btn-primary"
          title="Pin the current snapshot as the baseline for differential regression comparison"
          onClick={props.onPin}
        >
          <BookmarkCheck size={14} aria-hidden /> Pin Current as Baseline
        </button>
      )}
      <button
        type="button"
        className="btn btn-secondary"
        onClick={props.onLoad}
        disabled={!!props.loadDisabledReason}
        title={props.loadDisabledReason ?? undefined}
      >
        <FolderOpen size={14} aria-hidden /> Load Baseline .bin
      </button>
    </div>
  );
}

interface Acknowledgement {
  baseline: ParsedDump;
  current: ParsedDump;
}

function ComparisonBody({
  baseline,
  current,
  unit,
  buttons,
}: {
  baseline: ParsedDump;
  current: ParsedDump;
  unit: DisplayUnit;
  buttons: ReactNode;
}) {
  const [thresholdText, setThresholdText] = useState(String(kDefaultGateThreshold));
  const [threshold, setThreshold] = useState(kDefaultGateThreshold);
  const [ack, setAck] = useState<Acknowledgement | null>(null);

  // A new baseline or current snapshot (a capture, symbols applied, a history entry) needs a new
  // acknowledgement, even when an earlier pair comes back.
  useEffect(() => setAck(null), [baseline, current]);

  const comparison = deriveComparison(baseline, current);
  const { assessment, rows, sharedEdges, addressFallbackUsed } = comparison;
  const tally = tallyOf(rows, threshold);
  const blocked = assessment.blockingReasons.length > 0;
  const needsAck = assessment.acknowledgementReasons.length > 0;
  const acknowledged = ack !== null && ack.baseline === baseline && ack.current === current;
  const verdict = gateVerdict({ assessment, acknowledged, tally, threshold, sharedEdges });

  const baseHz = baseline.header.frequency;
  const currHz = current.header.frequency;
  const deltaHz = commonFrequency(baseHz, currHz);
  const columns = useMemo(() => comparisonColumns(unit, baseHz, currHz), [unit, baseHz, currHz]);
  const layout = useMemo(() => {
    const numeric = columns.map((c) => fitColumn(kNumericPx, c.widest(rows)));
    return {
      template: `${kTextColumns} ${numeric.join(" ")}`,
      minWidth: `calc(${kTextColumnsMinPx}px + ${numeric.join(" + ")})`,
    };
  }, [columns, rows]);

  const row = (index: number): GridRow => {
    const r = rows[index] as DiffRow;
    return {
      key: r.key,
      cells: [
        <span className={`badge ${STATUS_BADGE[r.status]}`}>{r.status}</span>,
        <span className="compare-fn" title={r.functionName}>
          {r.functionName}
        </span>,
        <span className="badge badge-neutral caller-badge" title={r.callerName}>
          {r.callerName}
        </span>,
        ...columns.map((c) => {
          const value = c.value(r);
          const text = c.text(value);
          return <span className="num-cell">{c.toned ? <span className={changeTone(value)}>{text}</span> : text}</span>;
        }),
      ],
    };
  };

  return (
    <>
      <div className="compare-summary">
        <p className="panel-subtitle">
          Baseline Session <code>{sessionHex(baseline.header.sessionId)}</code> → Current Session{" "}
          <code>{sessionHex(current.header.sessionId)}</code> | Net Workload Delta:{" "}
          <strong className={changeTone(tally.netDelta)}>{signedCycles(tally.netDelta, unit, deltaHz)}</strong>
        </p>
      </div>
      <div className="compare-controls">
        <label className="compare-threshold">
          <span className="control-label">Per-call Avg / Max Gate (%)</span>
          <input
            id="comparison-threshold"
            className="text-input"
            type="number"
            min={kMinGateThreshold}
            max={kMaxGateThreshold}
            step="any"
            value={thresholdText}
            onChange={(event) => {
              setThresholdText(event.target.value);
              setThreshold(gateThresholdFromInput(event.target.value));
            }}
            onBlur={() => setThresholdText(String(threshold))}
          />
        </label>
        {buttons}
      </div>

      <section className="gate-banner compare-prereq" aria-label="Comparison compatibility">
        <strong>Comparison prerequisites</strong>
        <p>
          The regression gate evaluates per-call average and observed maximum cycle increases. Cumulative totals remain
          visible as workload deltas and do not determine pass/fail.
        </p>
        {blocked && (
          <ul className="compare-reasons compare-blocking" aria-label="Blocking reasons">
            {assessment.blockingReasons.map((reason) => (
              <li key={reason}>{reason}</li>
            ))}
          </ul>
        )}
        {needsAck && (
          <>
            <ul className="compare-reasons" aria-label="Limitations to acknowledge">
              {assessment.acknowledgementReasons.map((reason) => (
                <li key={reason}>{reason}</li>
              ))}
            </ul>
            <label className="compare-ack">
              <input
                type="checkbox"
                checked={acknowledged}
                disabled={blocked}
                onChange={(event) => setAck(event.target.checked ? { baseline, current } : null)}
              />
              I acknowledge these provenance/scope limitations for this comparison
            </label>
          </>
        )}
        {addressFallbackUsed && (
          <p>Same-target ELF provenance allowed unresolved symbols to match resolved records by address.</p>
        )}
      </section>

      <div
        className={`gate-banner compare-verdict ${verdict.outcome === "passed" ? "gate-passed" : "gate-failed"}`}
        role="status"
      >
        {verdict.outcome === "passed" ? <CircleCheck size={18} aria-hidden /> : <CircleX size={18} aria-hidden />}
        <p>
          <strong>{verdict.lead}</strong> {verdict.detail}
        </p>
      </div>

      <WindowedGrid
        regionLabel="Differential comparison table, scroll horizontally"
        tableLabel="Caller edges, baseline vs current"
        className="compare-grid"
        columns={layout.template}
        minWidth={layout.minWidth}
        maxHeight="min(640px, 70vh)"
        rowHeight={kRowHeight}
        rowCount={rows.length}
        row={row}
        header={kHeader.map((title, i) => (i >= 3 ? <span className="num-cell">{title}</span> : title))}
      />
    </>
  );
}
