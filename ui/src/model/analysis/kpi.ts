// The figures of the KPI ribbon, and the rule that decides whether a record's histogram estimates
// (p50, p99, σ) may be shown at all.

import { hex8 } from "../formats/prof_bin/reader.ts";
import type { MetricRecord, ParsedDump } from "../formats/records.ts";
import { formatCycles, formatWhole, isUsableFrequency } from "../text/units.ts";
import type { DisplayUnit } from "../text/units.ts";

export type EstimateField = "p50Cycles" | "p99Cycles" | "stddevCycles";

/**
 * An estimate needs at least one call and enough bucket observations: one for a percentile, two for
 * the standard deviation.
 */
export function hasEstimate(record: MetricRecord, field: EstimateField): boolean {
  if (!(record.callCount > 0)) return false;
  let sum = 0;
  for (const b of record.buckets) sum += b;
  return sum >= (field === "stddevCycles" ? 2 : 1);
}

export function formatEstimate(
  record: MetricRecord,
  field: EstimateField,
  unit: DisplayUnit,
  frequency: number,
): string {
  return hasEstimate(record, field) ? formatCycles(record[field], unit, frequency) : "unavailable";
}

/** Which sentence the integrity card's value shows. */
export type SlaSummary =
  | { kind: "breach"; budgetBreaches: number; firmwareBreaches: number }
  | { kind: "not-evaluated" }
  | { kind: "all-budgeted" }
  | { kind: "some-budgeted"; budgetedEdges: number; edges: number };

export interface KpiFigures {
  /** Clock in MHz, or null when the frequency is unknown. */
  clockMhz: number | null;
  totalCycles: number;
  totalCalls: number;
  edges: number;
  /** First record with the largest `maxCycles`. */
  hotspot: MetricRecord | null;
  /** First record with the largest `jitterCycles`. */
  jitterLeader: MetricRecord | null;
  firmwareBreaches: number;
  captureErrors: number;
  budgetedEdges: number;
  probeOverheadCycles: number;
  overheadPercent: number;
  /** Width of the calibration bar in percent: 8 at least, full at 5 % overhead. */
  barPercent: number;
  sla: SlaSummary;
  /** No breaches, no capture errors and a valid CRC: the integrity card shows the check icon. */
  healthy: boolean;
}

function firstLargest(records: readonly MetricRecord[], key: "maxCycles" | "jitterCycles"): MetricRecord | null {
  let best: MetricRecord | null = null;
  for (const r of records) if (best === null || r[key] > best[key]) best = r;
  return best;
}

export function computeKpis(dump: ParsedDump, budgetBreaches: number): KpiFigures {
  const { header, records } = dump;
  let totalCycles = 0;
  let totalCalls = 0;
  let firmwareBreaches = 0;
  let budgetedEdges = 0;
  for (const r of records) {
    totalCycles += r.totalCycles;
    totalCalls += r.callCount;
    firmwareBreaches += r.slaBreaches ?? 0;
    if ((r.budgetCycles ?? 0) > 0) budgetedEdges++;
  }
  const captureErrors =
    header.droppedFunctions +
    header.stackOverflows +
    header.unmatchedExits +
    header.staleFrames +
    header.contextOverflows;
  const probeOverheadCycles = header.probeOverhead > 0 ? totalCalls * header.probeOverhead : 0;
  const overheadPercent = totalCycles > 0 ? (probeOverheadCycles / totalCycles) * 100 : 0;
  let sla: SlaSummary;
  if (budgetBreaches > 0) sla = { kind: "breach", budgetBreaches, firmwareBreaches };
  else if (budgetedEdges === 0) sla = { kind: "not-evaluated" };
  else if (budgetedEdges === records.length) sla = { kind: "all-budgeted" };
  else sla = { kind: "some-budgeted", budgetedEdges, edges: records.length };
  return {
    clockMhz: header.frequency > 0 ? header.frequency / 1_000_000 : null,
    totalCycles,
    totalCalls,
    edges: records.length,
    hotspot: firstLargest(records, "maxCycles"),
    jitterLeader: firstLargest(records, "jitterCycles"),
    firmwareBreaches,
    captureErrors,
    budgetedEdges,
    probeOverheadCycles,
    overheadPercent,
    barPercent: Math.min(100, Math.max(8, overheadPercent * 20)),
    sla,
    healthy: budgetBreaches === 0 && firmwareBreaches === 0 && captureErrors === 0 && dump.crcValid,
  };
}

export function clockText(k: KpiFigures): string {
  return k.clockMhz === null ? "Clock unknown" : `${k.clockMhz.toFixed(1)} MHz`;
}

export function overheadText(overheadPercent: number): string {
  return overheadPercent < 0.01 ? "<0.01%" : `${overheadPercent.toFixed(2)}%`;
}

export function sessionIdText(sessionId: number): string {
  return hex8(sessionId);
}

export function crcText(dump: ParsedDump): string {
  return `${hex8(dump.trailerCrc32)} (${dump.crcValid ? "VALID" : "BYPASSED"})`;
}

/** Active time of the cycle total, in ms for the unit "ms", else µs; null without a usable clock. */
export function activeTimeUnit(unit: DisplayUnit, frequency: number): "us" | "ms" | null {
  if (!isUsableFrequency(frequency)) return null;
  return unit === "ms" ? "ms" : "us";
}

export function captureErrorsAlert(dump: ParsedDump, captureErrors: number): string {
  const h = dump.header;
  return (
    `Capture errors: ${captureErrors} · drops ${h.droppedFunctions} · stack ${h.stackOverflows} · ` +
    `unmatched ${h.unmatchedExits} · stale ${h.staleFrames} · contexts ${h.contextOverflows}`
  );
}

export function captureCountersText(dump: ParsedDump): string {
  const h = dump.header;
  return (
    `Drops ${h.droppedFunctions} · stack ${h.stackOverflows} · unmatched ${h.unmatchedExits} · ` +
    `stale ${h.staleFrames} · contexts ${h.contextOverflows}`
  );
}

export function buildSubtext(dump: ParsedDump): string {
  const ext = dump.header.extMetadata;
  if (ext) return `Git: ${ext.gitCommit.slice(0, 10)} · ${ext.compilerFlags}`;
  return `PROF-BIN v${dump.header.version} binary telemetry verified`;
}

/** The crash banner's text after its bold heading; null when the dump had no crash header. */
export function crashBanner(dump: ParsedDump): { heading: string; detail: string } | null {
  const c = dump.header.crashInfo;
  if (!c) return null;
  return {
    heading: `CRASH DUMP RECOVERED (${c.reasonName})`,
    detail:
      ` — Fault Timestamp: ${formatWhole(c.timestamp)} ticks | Payload: ${c.payloadLen} bytes` +
      ` | Header CRC32: 0x${(c.headerCrc32 >>> 0).toString(16).toUpperCase()}`,
  };
}
