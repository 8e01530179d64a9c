// The downstream telemetry document (schema version 1): a header, per-function summaries and the raw
// caller edges, checked against the schema's rules before it is serialised. A snapshot the schema
// cannot describe (version 2, unnamed functions) is refused with an error text, never written in part.

import { estimatePercentile, estimateSigma } from "../analysis/estimators.ts";
import { isJsonObject } from "../base/json.ts";
import { fail, ok, type Result } from "../base/result.ts";
import { hex8 } from "../formats/prof_bin/reader.ts";
import type { MetricRecord, ParsedDump } from "../formats/records.ts";
import { u64Json, u64Of } from "./common.ts";

export const kTelemetrySchemaUrl = "https://celqor.localhost/schemas/profiler_downstream_telemetry.v1.schema.json";
export const kTelemetryValidationError = "Generated downstream telemetry JSON failed v1 schema validation";

/** PROF-BIN versions that schema version 1 describes. */
const kSchemaVersions: readonly number[] = [3, 4, 5];
const kHex8 = /^0x[0-9a-fA-F]{8}$/;

/** Two decimals, read back as a number: 12.5 stays 12.5, 7 stays 7. */
function round2(value: number): number {
  return Number(value.toFixed(2));
}

function bucketsOf(record: MetricRecord): number[] {
  const out: number[] = [];
  for (let i = 0; i < 8; i++) out.push(record.buckets[i] ?? 0);
  return out;
}

function bucketTotal(buckets: readonly number[]): number {
  let sum = 0;
  for (const c of buckets) sum += c;
  return sum;
}

interface FunctionGroup {
  first: MetricRecord;
  calls: number;
  /** Exact; saturated at 2^64 - 1 when written. */
  totalCycles: bigint;
  minCycles: number | null;
  maxCycles: number;
  buckets: number[];
  slaBreaches: number;
  callers: Set<string>;
  order: number;
}

function functionSummaries(records: readonly MetricRecord[]): Record<string, unknown>[] {
  const groups = new Map<number, FunctionGroup>();
  for (const r of records) {
    let g = groups.get(r.fnAddress);
    if (!g) {
      g = {
        first: r,
        calls: 0,
        totalCycles: 0n,
        minCycles: null,
        maxCycles: r.maxCycles,
        buckets: [0, 0, 0, 0, 0, 0, 0, 0],
        slaBreaches: 0,
        callers: new Set(),
        order: groups.size,
      };
      groups.set(r.fnAddress, g);
    }
    g.calls += r.callCount;
    g.totalCycles += u64Of(r.totalCycles);
    if (r.callCount > 0) g.minCycles = g.minCycles === null ? r.minCycles : Math.min(g.minCycles, r.minCycles);
    g.maxCycles = Math.max(g.maxCycles, r.maxCycles);
    for (let i = 0; i < 8; i++) g.buckets[i] = (g.buckets[i] as number) + (r.buckets[i] ?? 0);
    g.slaBreaches += r.slaBreaches ?? 0;
    if (r.callerSite !== 0) g.callers.add(r.callerName);
  }
  const byTotal = (a: FunctionGroup, b: FunctionGroup): number =>
    a.totalCycles === b.totalCycles ? 0 : b.totalCycles > a.totalCycles ? 1 : -1;
  const sorted = [...groups.values()].sort((a, b) => byTotal(a, b) || b.maxCycles - a.maxCycles || a.order - b.order);
  return sorted.map((g) => {
    const min = g.minCycles ?? 0;
    const mean = g.calls > 0 ? Number(g.totalCycles) / g.calls : 0;
    const counted = bucketTotal(g.buckets);
    return {
      function: g.first.functionName,
      fn_address: hex8(g.first.fnAddress),
      source_location: g.first.sourceLocation || "??:0",
      calls: g.calls,
      total_cycles: u64Json(g.totalCycles),
      avg_cycles: g.calls > 0 ? round2(mean) : 0,
      min_cycles: min,
      max_cycles: g.maxCycles,
      jitter_cycles: Math.max(0, g.maxCycles - min),
      p50_cycles: counted >= 1 ? estimatePercentile(g.buckets, min, g.maxCycles, 50) : null,
      p99_cycles: counted >= 1 ? estimatePercentile(g.buckets, min, g.maxCycles, 99) : null,
      stddev_cycles: counted >= 2 ? round2(estimateSigma(g.buckets, min, g.maxCycles, mean)) : null,
      sla_breaches: g.slaBreaches,
      // Code-unit order, not locale order, so the file is the same on every machine.
      callers: [...g.callers].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)),
    };
  });
}

function recordObject(r: MetricRecord): Record<string, unknown> {
  const buckets = bucketsOf(r);
  const counted = bucketTotal(buckets);
  const anyCount = buckets.some((c) => c > 0);
  return {
    function: r.functionName,
    fn_address: hex8(r.fnAddress),
    source_location: r.sourceLocation || "??:0",
    caller: r.callerName,
    caller_site: hex8(r.callerSite),
    caller_location: r.callerSourceLocation ?? "??:0",
    calls: r.callCount,
    total_cycles: u64Json(u64Of(r.totalCycles)),
    avg_cycles: round2(r.avgCycles),
    min_cycles: r.minCycles,
    max_cycles: r.maxCycles,
    jitter_cycles: Math.max(0, r.maxCycles - r.minCycles),
    p50_cycles: anyCount ? r.p50Cycles : null,
    p99_cycles: anyCount ? r.p99Cycles : null,
    stddev_cycles: counted >= 2 ? round2(r.stddevCycles) : null,
    sla_breaches: r.slaBreaches ?? 0,
    buckets,
  };
}

/** The document (before validation) for `dump`. */
export function buildTelemetryDocument(dump: ParsedDump): Record<string, unknown> {
  const h = dump.header;
  const ext = h.extMetadata ?? null;
  return {
    $schema: kTelemetrySchemaUrl,
    schema_version: 1,
    kind: "profiler_downstream_telemetry",
    header: {
      magic: "PROF",
      version: h.version,
      session_id: hex8(h.sessionId),
      frequency_hz: h.frequency,
      time_mode: h.timeModeName,
      probe_overhead_cycles: h.probeOverhead,
      nested_overhead_cycles: h.nestedOverhead,
      record_count: dump.records.length,
      dropped_functions: h.droppedFunctions,
      stack_overflows: h.stackOverflows,
      unmatched_exits: h.unmatchedExits,
      stale_frames: h.staleFrames,
      context_overflows: h.contextOverflows,
      crc_valid: dump.crcValid,
      ext_metadata:
        ext === null
          ? null
          : {
              elf_checksum: hex8(ext.elfChecksum),
              git_commit: ext.gitCommit ?? "",
              target_uuid: ext.targetUuid ?? "",
            },
    },
    functions: functionSummaries(dump.records),
    records: dump.records.map(recordObject),
  };
}

function isHex8(value: unknown): boolean {
  return typeof value === "string" && kHex8.test(value);
}

function isNonNegative(value: unknown): boolean {
  return typeof value === "number" && value >= 0;
}

function isName(value: unknown): boolean {
  return typeof value === "string" && value.length > 0;
}

/** The schema version 1 rules that downstream consumers rely on. */
export function validateTelemetryV1(document: unknown): boolean {
  if (!isJsonObject(document)) return false;
  if (document.kind !== "profiler_downstream_telemetry" || document.schema_version !== 1) return false;
  const header = document.header;
  if (!isJsonObject(header) || header.magic !== "PROF") return false;
  if (typeof header.version !== "number" || !kSchemaVersions.includes(header.version)) return false;
  if (!isHex8(header.session_id) || !isNonNegative(header.frequency_hz)) return false;
  const functions = document.functions;
  const records = document.records;
  if (!Array.isArray(functions) || !Array.isArray(records)) return false;
  for (const f of functions as unknown[]) {
    if (!isJsonObject(f) || !isName(f.function) || !isHex8(f.fn_address)) return false;
    if (!isNonNegative(f.calls) || !isNonNegative(f.max_cycles)) return false;
  }
  for (const r of records as unknown[]) {
    if (!isJsonObject(r) || !isName(r.function) || !isHex8(r.fn_address) || !isHex8(r.caller_site)) return false;
    if (!Array.isArray(r.buckets) || r.buckets.length !== 8) return false;
  }
  return true;
}

/**
 * Why the telemetry export would refuse `dump`, in words for the user, or null when it can be
 * written. Lets the export dialog mark the format before the user tries it.
 */
export function telemetryUnavailableReason(dump: ParsedDump): string | null {
  const version = dump.header.version;
  if (!kSchemaVersions.includes(version)) {
    return `Telemetry schema v1 covers PROF-BIN versions 3 to 5; this snapshot is version ${version}.`;
  }
  const unnamed = dump.records.filter((r) => !r.functionName).length;
  if (unnamed > 0) return `Telemetry schema v1 needs a function name on every record; ${unnamed} have none.`;
  return null;
}

/** The telemetry JSON (two-space indent, final LF), or the validation error. */
export function exportTelemetryJson(dump: ParsedDump): Result<string> {
  const document = buildTelemetryDocument(dump);
  if (!validateTelemetryV1(document)) return fail(kTelemetryValidationError);
  return ok(JSON.stringify(document, null, 2) + "\n");
}
