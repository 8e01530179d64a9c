// The four summary cards above the view tabs, with the crash banner in front when the dump came
// inside a crash header. Compact (values only) until the user expands it.

import { CircleCheck, Clock, Cpu, Gauge, TriangleAlert, Zap } from "lucide-react";
import { useMemo, useState } from "react";
import type { ReactNode } from "react";

import type { ParsedDump } from "../../model/formats/records.ts";
import {
  activeTimeUnit,
  buildSubtext,
  captureCountersText,
  captureErrorsAlert,
  clockText,
  computeKpis,
  crashBanner,
  crcText,
  formatEstimate,
  overheadText,
  sessionIdText,
} from "../../model/analysis/kpi.ts";
import { CONCEPT_TEXTS } from "../../model/text/concept_help.ts";
import { formatCycles, formatDuration } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";
import { ConceptHelp } from "../../widgets/ConceptHelp.tsx";
import "./kpi.css";

export interface KpiRibbonViewProps {
  /** The current snapshot with the page budgets merged into its records. */
  dump: ParsedDump;
  unit: DisplayUnit;
  /** Function names whose budget status is BREACH. */
  budgetBreaches: number;
}

const grouped = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

/** The card grid's element id, which the expand toggle controls; the page shows one ribbon. */
const kGridId = "capture-kpis";

function Card({
  title,
  tooltip,
  help,
  icon,
  value,
  children,
}: {
  title: string;
  tooltip: string;
  help: { label: string; text: string };
  icon: ReactNode;
  value: ReactNode;
  children?: ReactNode;
}) {
  return (
    <div className="kpi-card" title={tooltip}>
      <div className="kpi-card-header">
        <h3 className="kpi-title">{title}</h3>
        <ConceptHelp label={help.label} content={help.text} />
        <span className="kpi-icon">{icon}</span>
      </div>
      <div className="kpi-value">{value}</div>
      {children}
    </div>
  );
}

export function KpiRibbonView({ dump, unit, budgetBreaches }: KpiRibbonViewProps) {
  const [expanded, setExpanded] = useState(false);
  const k = useMemo(() => computeKpis(dump, budgetBreaches), [dump, budgetBreaches]);
  const { header } = dump;
  const frequency = header.frequency;
  const fmt = (v: number) => formatCycles(v, unit, frequency);
  const crash = crashBanner(dump);
  const timeUnit = activeTimeUnit(unit, frequency);

  let slaValue: ReactNode;
  switch (k.sla.kind) {
    case "breach":
      slaValue = (
        <span className="text-danger">
          {`${k.sla.budgetBreaches} over budget`}
          {k.sla.firmwareBreaches > 0 && ` · ${k.sla.firmwareBreaches} firmware`}
        </span>
      );
      break;
    case "not-evaluated":
      slaValue = <span className="kpi-dim-value">SLA not evaluated</span>;
      break;
    case "all-budgeted":
      slaValue = <span className="text-success">Within configured budgets</span>;
      break;
    case "some-budgeted":
      slaValue = <span className="text-success">{`${k.sla.budgetedEdges}/${k.sla.edges} edges budgeted`}</span>;
      break;
  }

  return (
    <section className={expanded ? "kpi-ribbon kpi-expanded" : "kpi-ribbon kpi-compact"} aria-label="Capture summary">
      <div className="kpi-toggle-row">
        <button
          type="button"
          className="btn btn-secondary btn-sm"
          aria-expanded={expanded}
          aria-controls={kGridId}
          onClick={() => setExpanded((e) => !e)}
        >
          {expanded ? "Compact summary" : "Capture details"}
        </button>
      </div>
      {crash !== null && (
        <div className="crash-banner kpi-crash">
          <TriangleAlert aria-hidden="true" size={16} />
          <span>
            <strong>{crash.heading}</strong>
            {crash.detail}
          </span>
        </div>
      )}
      <div id={kGridId} className={expanded ? "kpi-grid" : "kpi-grid kpi-grid-compact"}>
        <Card
          title="TARGET CORE & CALIBRATION"
          tooltip="Target clock and calibrated profiling overhead. Use the help icon for details."
          help={{
            label: "target calibration",
            text: "The target clock converts cycles to elapsed time. Probe values are calibrated instrumentation costs; the overhead percentage estimates probe cost relative to measured work, not CPU utilization.",
          }}
          icon={<Cpu aria-hidden="true" size={16} className="accent-blue" />}
          value={clockText(k)}
        >
          <div className="kpi-meta">
            <span>
              Mode: <strong>{header.timeModeName.toUpperCase()}</strong>
            </span>
            <span>
              Probe: <strong>{`${header.probeOverhead}c / ${header.nestedOverhead}c`}</strong>
            </span>
          </div>
          <div className="kpi-bar" aria-hidden="true">
            <div className="kpi-bar-fill fill-blue" style={{ width: `${k.barPercent}%` }} />
          </div>
          <div className="kpi-sub">
            Session <code>{sessionIdText(header.sessionId)}</code>
            {` · Probe Overhead ${overheadText(k.overheadPercent)}`}
          </div>
        </Card>
        <Card
          title="CUMULATIVE TELEMETRY"
          tooltip="Total measured self cycles and calls, not elapsed capture duration or CPU load."
          help={{
            label: "cumulative telemetry",
            text: "Sum of measured self cycles and calls across recorded caller edges. Active time converts that cycle total using the target clock; it is not the wall-clock capture duration or CPU load.",
          }}
          icon={<Clock aria-hidden="true" size={16} className="accent-purple" />}
          value={fmt(k.totalCycles)}
        >
          <div className="kpi-meta">
            <span>
              Active Time:{" "}
              <strong>
                {timeUnit === null ? "time unavailable" : formatDuration(k.totalCycles, timeUnit, frequency)}
              </strong>
            </span>
            <span>
              Calls: <strong>{grouped.format(k.totalCalls)}</strong>
            </span>
          </div>
          <div className="kpi-sub">{`${k.edges} instrumented edges across target call graph`}</div>
        </Card>
        <Card
          title="OBSERVED MAX & ESTIMATED SPREAD"
          tooltip="Largest observed execution time and approximate histogram spread. These are not proven WCET or exact variance."
          help={{ label: "observed max and estimated spread", text: `${CONCEPT_TEXTS.wcet} ${CONCEPT_TEXTS.welford}` }}
          icon={<Zap aria-hidden="true" size={16} className="accent-amber" />}
          value={k.hotspot === null ? "0" : fmt(k.hotspot.maxCycles)}
        >
          <div className="kpi-meta">
            <span>
              Hotspot: <strong>{k.hotspot?.functionName ?? "-"}</strong>
            </span>
            <span>
              Max Jitter: <strong>{`+${k.jitterLeader === null ? "0" : fmt(k.jitterLeader.jitterCycles)}`}</strong>
              {` (estimated σ: ${k.jitterLeader === null ? "unavailable" : formatEstimate(k.jitterLeader, "stddevCycles", unit, frequency)})`}
            </span>
          </div>
          <div className="kpi-sub">
            {`p99 estimate: ${k.hotspot === null ? "unavailable" : formatEstimate(k.hotspot, "p99Cycles", unit, frequency)}`}
            <ConceptHelp label="p99" content={CONCEPT_TEXTS.percentile} />
          </div>
        </Card>
        <Card
          title="INTEGRITY & SLA GUARDRAILS"
          tooltip="SLA means timing budget. Breaches indicate observed overruns; CRC and overflow counters warn about capture integrity."
          help={{
            label: "integrity and SLA",
            text: `${CONCEPT_TEXTS.sla} CRC-32 checks capture integrity; drops and overflows warn that profiling data may be incomplete.`,
          }}
          icon={
            k.healthy ? (
              <CircleCheck aria-hidden="true" size={16} className="accent-green" />
            ) : (
              <Gauge aria-hidden="true" size={16} className="accent-red" />
            )
          }
          value={slaValue}
        >
          {k.captureErrors > 0 && (
            <div role="alert" className="kpi-alert text-danger">
              {captureErrorsAlert(dump, k.captureErrors)}
            </div>
          )}
          {!dump.crcValid && (
            <div role="alert" className="kpi-alert text-danger">
              CRC failed or unavailable. Capture integrity is not verified.
            </div>
          )}
          <div className="kpi-meta">
            <span>
              CRC-32: <strong>{crcText(dump)}</strong>
            </span>
            <span className={k.captureErrors > 0 ? "text-danger" : undefined}>
              Capture errors: <strong>{k.captureErrors}</strong>
            </span>
          </div>
          <div className="kpi-sub">{captureCountersText(dump)}</div>
          <div className="kpi-sub">{buildSubtext(dump)}</div>
        </Card>
      </div>
    </section>
  );
}
