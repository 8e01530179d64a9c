// The "wcet" view: static WCET estimates from an analysis tool beside the measured maxima of the
// current snapshot, with the scenario selection, the analysis clock, the allowance and the two
// provenance checks above the comparison table.

import { Trash2 } from "lucide-react";
import { useId } from "react";

import { useAction, useAppState } from "../../app/hooks.ts";
import type { CheckResult } from "../../model/base/check_result.ts";
import { scenarioContexts, scenarioVariants } from "../../model/formats/static_wcet/report.ts";
import { selectStaticWcet } from "../../core/selectors.ts";
import { StaticEstimateTable } from "../../widgets/StaticEstimateTable.tsx";
import "./wcet.css";

const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

const kAlways =
  "Exact symbol matching; highest observed maximum across caller sites. Same clock does not prove same firmware, execution scope, or timing model. Review the analysis sidecar and assumptions. This is not WCET certification.";

function CheckBadge({ check, twoColours = false }: { check: CheckResult; twoColours?: boolean }) {
  const tone =
    check.state === "match" ? "badge-ok" : check.state === "mismatch" || twoColours ? "badge-danger" : "badge-neutral";
  return (
    <span className={`badge ${tone}`} title={check.detail}>
      {check.label}
    </span>
  );
}

export function WcetView() {
  const state = useAppState((s) => s.staticWcet);
  const derived = useAppState(selectStaticWcet);
  const demo = useAppState((s) => s.session.source === "DEMO");
  const frequency = useAppState((s) => s.session.currentDump?.header.frequency ?? 0);
  const unit = useAppState((s) => s.settings.unit);
  const openStatic = useAction("open-static");
  const ids = useId();
  const chooseScenario = useAction("wcet-scenario").run;
  const setClock = useAction("wcet-clock").run;
  const setAllowance = useAction("wcet-allowance").run;
  const clear = useAction("wcet-clear").run;

  const input = state.input;
  const contexts = input?.kind === "scenario" ? scenarioContexts(input.report) : [];
  const variants =
    input?.kind === "scenario" ? scenarioVariants(input.report, input.selection.context).filter((v) => v !== "") : [];
  const sidecar = derived.sidecarData;

  return (
    <div className="wcet-page">
      <section className="panel" aria-label="Static timing estimate">
        <div className="panel-header">
          <div>
            <h2 className="panel-title">Static Timing Estimate vs. Measured Maximum</h2>
            <p className="panel-subtitle">
              {input
                ? `Report: ${input.name}. `
                : "Load a tolvane WCET CSV or a dravel results.csv using Open → WCET CSV or drag-and-drop. "}
              {kAlways}
              {demo && " Demo measurements are excluded; load or capture real telemetry."}
            </p>
          </div>
          {!input && (
            <button
              type="button"
              className="btn btn-secondary"
              onClick={openStatic.run}
              disabled={!!openStatic.disabledReason}
            >
              Open WCET CSV / sidecar…
            </button>
          )}
        </div>

        {input && (
          <div className="wcet-controls">
            {input.kind === "scenario" && (
              <>
                <div className="wcet-fields">
                  <label className="wcet-field">
                    <span className="control-label">Release · role · scenario</span>
                    <select
                      className="select-input"
                      value={input.selection.context}
                      onChange={(e) => void chooseScenario({ context: Number(e.target.value), variant: "" })}
                    >
                      {contexts.map((c, i) => (
                        <option key={i} value={i}>
                          {c.release} · {c.role} · {c.scenario}
                        </option>
                      ))}
                    </select>
                  </label>
                  <label className="wcet-field">
                    <span className="control-label">Variant</span>
                    <select
                      className="select-input"
                      value={input.selection.variant}
                      onChange={(e) =>
                        void chooseScenario({ context: input.selection.context, variant: e.target.value })
                      }
                    >
                      <option value="">All variants</option>
                      {variants.map((v) => (
                        <option key={v} value={v}>
                          {v}
                        </option>
                      ))}
                    </select>
                  </label>
                </div>
                {derived.provenance && (
                  <p className="wcet-hint">
                    Analysis clock {grouped.format(derived.provenance.clockHz)} Hz (from report cpu_clock_hz) · config{" "}
                    {derived.provenance.configSha256.slice(0, 12)}…
                  </p>
                )}
                {derived.elfCheck && (
                  <div className="wcet-checks">
                    <CheckBadge check={derived.elfCheck} />
                    <p className="wcet-hint">{derived.elfCheck.detail}</p>
                  </div>
                )}
                {derived.scenarioError && (
                  <p className="wcet-alert" role="alert">
                    {derived.scenarioError}
                  </p>
                )}
              </>
            )}

            {input.kind === "csv" && sidecar && state.sidecar && (
              <>
                <p className="wcet-hint">
                  Analysis clock {grouped.format(sidecar.clockHz)} Hz (from {state.sidecar.name}) · model{" "}
                  {sidecar.model || "unknown"}
                  {sidecar.includeProfilerHooks ? " · includes profiler hooks" : " · excludes profiler hooks"}
                </p>
                <div className="wcet-checks">
                  {derived.csvCheck && <CheckBadge check={derived.csvCheck} twoColours />}
                  {derived.elfCheck && <CheckBadge check={derived.elfCheck} />}
                </div>
                {derived.csvCheck?.state === "mismatch" && (
                  <p className="wcet-alert" role="alert">
                    {derived.csvCheck.detail}
                  </p>
                )}
                {derived.elfCheck && <p className="wcet-hint">{derived.elfCheck.detail}</p>}
              </>
            )}

            <div className="wcet-fields">
              {input.kind === "csv" && !sidecar && (
                <label className="wcet-field" htmlFor={`${ids}-clock`}>
                  <span className="control-label">Analysis clock (Hz; or load the .analysis.json sidecar)</span>
                  <input
                    id={`${ids}-clock`}
                    className="text-input"
                    type="number"
                    min={1}
                    step={1}
                    placeholder="e.g. 16000000"
                    value={state.clockText}
                    onChange={(e) => void setClock(e.target.value)}
                  />
                </label>
              )}
              <label className="wcet-field" htmlFor={`${ids}-allowance`}>
                <span className="control-label">
                  Marginal allowance (cycles; severity only, exceedance still reported)
                </span>
                <input
                  id={`${ids}-allowance`}
                  className="text-input"
                  type="number"
                  min={0}
                  step={1}
                  value={state.allowanceText}
                  onChange={(e) => void setAllowance(e.target.value)}
                />
              </label>
              <button type="button" className="btn btn-secondary wcet-clear" onClick={() => void clear()}>
                <Trash2 size={14} aria-hidden /> Clear WCET
              </button>
            </div>
          </div>
        )}
      </section>

      {derived.rows && (
        <section className="panel" aria-label="Static estimate comparison">
          <StaticEstimateTable
            rows={derived.rows}
            measuredClockHz={frequency}
            analysisClockHz={derived.analysisClockHz}
            unit={unit}
          />
        </section>
      )}
    </div>
  );
}
