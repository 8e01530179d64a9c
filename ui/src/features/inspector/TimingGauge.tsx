// A measured value against a limit: a meter with the limit marked and a one-line summary.

import { formatCycles } from "../../model/text/units.ts";
import type { DisplayUnit } from "../../model/text/units.ts";

export interface TimingGaugeProps {
  measured: number;
  limit: number;
  label: string;
  clock: number;
  unit: DisplayUnit;
}

export function gaugeSummary({ measured, limit, label, clock, unit }: TimingGaugeProps): string {
  const fmt = (v: number) => formatCycles(v, unit, clock);
  const used = limit > 0 ? `${((measured / limit) * 100).toFixed(1)}% used` : "Percentage unavailable (zero estimate)";
  const word = measured > limit ? "exceeds by" : "headroom";
  return `Observed maximum ${fmt(measured)}; ${label} ${fmt(limit)}; ${used}; ${word} ${fmt(Math.abs(limit - measured))}`;
}

export function TimingGauge(props: TimingGaugeProps) {
  const { measured, limit, label } = props;
  const scale = Math.max(1, measured, limit);
  const over = measured > limit;
  const summary = gaugeSummary(props);
  return (
    <div className="timing-gauge">
      <h4 className="timing-gauge-title">{label}</h4>
      <div
        className="timing-gauge-track"
        role="meter"
        aria-label={`Observed maximum versus ${label}`}
        aria-valuemin={0}
        aria-valuemax={scale}
        aria-valuenow={measured}
        aria-valuetext={summary}
      >
        <div
          className={over ? "timing-gauge-bar timing-gauge-overrun" : "timing-gauge-bar timing-gauge-fill"}
          style={{ width: `${(measured / scale) * 100}%` }}
        />
        <div
          className="timing-gauge-marker timing-gauge-limit"
          style={{ left: `calc(${(limit / scale) * 100}% - ${(limit / scale) * 2}px)` }}
        />
      </div>
      <p className={over ? "timing-gauge-summary text-danger" : "timing-gauge-summary dim"}>{summary}</p>
    </div>
  );
}
