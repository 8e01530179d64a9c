// A baseline and a current snapshot side by side: first the reasons the two captures may not be
// comparable (some block the gate, others hold it until the user acknowledges them), then the
// matching of their edges (by name, and by address where both name the same target and ELF) into
// diff rows.

import type { MetricRecord, ParsedDump } from "../formats/records.ts";
import { formatWhole } from "../text/units.ts";
import { diffProfiles } from "./diff_rows.ts";
import type { DiffRow } from "./diff_rows.ts";

export interface Assessment {
  blockingReasons: string[];
  acknowledgementReasons: string[];
}

export const kProvenanceKeys = ["elfChecksum", "buildTimestamp", "gitCommit", "compilerFlags"] as const;
export type ProvenanceKey = (typeof kProvenanceKeys)[number];
export type Provenance = Partial<Record<ProvenanceKey, string>>;

/** Trimmed and lower-cased; a text of only zeros (ignoring "-", "{" and "}") counts as empty. */
export function normalizeIdentity(text: string | null | undefined): string {
  const t = (text ?? "").trim().toLowerCase();
  return /^0*$/.test(t.replace(/[-{}]/g, "")) ? "" : t;
}

/** The build provenance entries a snapshot's extended metadata sets. */
export function buildProvenance(dump: ParsedDump): Provenance {
  const ext = dump.header.extMetadata;
  const out: Provenance = {};
  if (!ext) return out;
  if (ext.elfChecksum > 0) out.elfChecksum = ext.elfChecksum.toString(16);
  if (ext.buildTimestamp > 0) out.buildTimestamp = String(ext.buildTimestamp);
  const commit = normalizeIdentity(ext.gitCommit);
  if (commit !== "") out.gitCommit = commit;
  const flags = (ext.compilerFlags ?? "").trim().replace(/\s+/g, " ");
  if (flags !== "") out.compilerFlags = flags;
  return out;
}

function targetUuid(dump: ParsedDump): string {
  return normalizeIdentity(dump.header.extMetadata?.targetUuid);
}

function elfChecksum(dump: ParsedDump): number {
  return dump.header.extMetadata?.elfChecksum ?? 0;
}

/** Both captures name the same target and the same non-zero ELF checksum. */
export function hasSameTargetElf(baseline: ParsedDump, current: ParsedDump): boolean {
  const uuid = targetUuid(baseline);
  return (
    uuid !== "" &&
    uuid === targetUuid(current) &&
    elfChecksum(baseline) > 0 &&
    elfChecksum(baseline) === elfChecksum(current)
  );
}

const kHealthCounters = [
  ["droppedFunctions", "dropped functions"],
  ["stackOverflows", "stack overflows"],
  ["unmatchedExits", "unmatched exits"],
  ["staleFrames", "stale frames"],
  ["contextOverflows", "context overflows"],
] as const;

function unique(texts: string[]): string[] {
  return [...new Set(texts)];
}

/** The reasons the two captures cannot be compared as they are. Never fails. */
export function assessComparison(baseline: ParsedDump, current: ParsedDump): Assessment {
  const blocking: string[] = [];
  const ack: string[] = [];
  const b = baseline.header;
  const c = current.header;

  if (!baseline.crcValid || !current.crcValid) {
    blocking.push("Both captures must have a valid CRC before regression results can be trusted.");
  }
  if (b.timeMode !== c.timeMode) {
    blocking.push(
      `Measurement modes differ (${b.timeModeName} vs ${c.timeModeName}); compare captures with the same time mode.`,
    );
  } else if (b.timeMode !== 0 && b.timeMode !== 1) {
    blocking.push(`Measurement mode ${b.timeModeName} is not recognized.`);
  }

  const uuidB = targetUuid(baseline);
  const uuidC = targetUuid(current);
  if (uuidB !== "" && uuidC !== "" && uuidB !== uuidC) {
    blocking.push("Target identities differ; this gate cannot compare captures from different targets.");
  } else if (uuidB === "" || uuidC === "") {
    ack.push("Target identity is missing or incomplete for at least one capture.");
  }

  const provB = buildProvenance(baseline);
  const provC = buildProvenance(current);
  const differing = kProvenanceKeys.filter(
    (k) => provB[k] !== undefined && provC[k] !== undefined && provB[k] !== provC[k],
  );
  if (differing.length > 0) {
    ack.push(
      `Build provenance differs (${differing.join(", ")}); acknowledge that this is an intentional cross-build comparison.`,
    );
  }
  const oneSided = kProvenanceKeys.some((k) => (provB[k] === undefined) !== (provC[k] === undefined));
  if (
    !b.extMetadata ||
    !c.extMetadata ||
    Object.keys(provB).length === 0 ||
    Object.keys(provC).length === 0 ||
    oneSided
  ) {
    ack.push("Build/scope provenance is missing or incomplete for at least one capture.");
  }

  if (b.sessionId === 0 || c.sessionId === 0) {
    ack.push("A capture has session ID 0, so its run provenance is not uniquely identified.");
  }

  const usable = (f: number) => Number.isFinite(f) && f > 0;
  if (!usable(b.frequency) || !usable(c.frequency)) {
    blocking.push(
      "Both captures must have a known, positive clock frequency before regression results can be trusted.",
    );
  } else if (b.frequency !== c.frequency) {
    blocking.push(
      `Clock frequencies differ (${formatWhole(b.frequency)} Hz vs ${formatWhole(c.frequency)} Hz); ` +
        "compare captures at the same clock frequency before evaluating the gate.",
    );
  }

  if (b.version !== c.version) {
    ack.push(
      `Capture protocol versions differ (v${b.version} vs v${c.version}); confirm the metric scope is comparable.`,
    );
  }

  const health = kHealthCounters
    .filter(([field]) => b[field] > 0 || c[field] > 0)
    .map(([field, label]) => `${label} (baseline ${b[field]}, current ${c[field]})`);
  if (health.length > 0) blocking.push(`Capture health counters are nonzero: ${health.join("; ")}.`);

  if (!hasSameTargetElf(baseline, current)) {
    ack.push(
      "Symbol provenance is uncertain: without a matching target ELF identity, unresolved and resolved records may remain separate and same-address matches are not assumed.",
    );
  }
  return { blockingReasons: unique(blocking), acknowledgementReasons: unique(ack) };
}

/** "0x" followed by one or more hex digits (either case): a name symbols have not replaced. */
export function isPlaceholderName(name: string): boolean {
  if (name.length < 3 || name.charCodeAt(0) !== 0x30 || name.charCodeAt(1) !== 0x78) return false;
  for (let i = 2; i < name.length; i++) {
    const c = name.charCodeAt(i);
    if (!((c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66))) return false;
  }
  return true;
}

/** Address → the one non-placeholder name seen for it; addresses seen with two names are left out. */
class UniqueNames {
  private readonly seen = new Map<number, string | null>();

  add(address: number, name: string): void {
    if (address === 0 || isPlaceholderName(name)) return;
    const known = this.seen.get(address);
    if (known === undefined) this.seen.set(address, name);
    else if (known !== null && known !== name) this.seen.set(address, null);
  }

  get(address: number): string | undefined {
    return this.seen.get(address) ?? undefined;
  }
}

export interface MatchedRecords {
  baseline: MetricRecord[];
  current: MetricRecord[];
  addressFallbackUsed: boolean;
}

/**
 * With the same target and ELF on both sides, names placeholder records after the name the other
 * records give their address, so an unresolved edge can match its resolved counterpart.
 */
export function applyAddressFallback(baseline: ParsedDump, current: ParsedDump): MatchedRecords {
  if (!hasSameTargetElf(baseline, current)) {
    return { baseline: baseline.records, current: current.records, addressFallbackUsed: false };
  }
  const fnNames = new UniqueNames();
  const callerNames = new UniqueNames();
  for (const list of [baseline.records, current.records]) {
    for (const r of list) {
      fnNames.add(r.fnAddress, r.functionName);
      callerNames.add(r.callerSite, r.callerName);
    }
  }
  let used = false;
  const adjust = (r: MetricRecord): MetricRecord => {
    const fn = isPlaceholderName(r.functionName) ? fnNames.get(r.fnAddress) : undefined;
    const caller = isPlaceholderName(r.callerName) ? callerNames.get(r.callerSite) : undefined;
    if (fn === undefined && caller === undefined) return r;
    used = true;
    return { ...r, functionName: fn ?? r.functionName, callerName: caller ?? r.callerName };
  };
  const b = baseline.records.map(adjust);
  const c = current.records.map(adjust);
  return { baseline: b, current: c, addressFallbackUsed: used };
}

export interface Comparison {
  /** The checks' reasons with the coverage reason of the matching appended. */
  assessment: Assessment;
  rows: DiffRow[];
  sharedEdges: number;
  addressFallbackUsed: boolean;
}

export const kNoSharedEdgesReason =
  "No shared function/caller edges were matched; a regression gate cannot evaluate totally non-overlapping or empty captures.";

/** Assessment, matching and diff rows of a baseline and a current snapshot. */
export function compareSnapshots(baseline: ParsedDump, current: ParsedDump): Comparison {
  const assessment = assessComparison(baseline, current);
  const matched = applyAddressFallback(baseline, current);
  const rows = diffProfiles(matched.baseline, matched.current);
  let added = 0;
  let removed = 0;
  for (const r of rows) {
    if (r.status === "NEW") added++;
    else if (r.status === "REMOVED") removed++;
  }
  const sharedEdges = rows.length - added - removed;
  const blocking = [...assessment.blockingReasons];
  const ack = [...assessment.acknowledgementReasons];
  if (sharedEdges === 0) {
    blocking.push(kNoSharedEdgesReason);
  } else if (added > 0 || removed > 0) {
    ack.push(
      `Comparison coverage is incomplete: ${sharedEdges} shared edges, ${added} new and ${removed} removed. ` +
        "Acknowledge that only the common scope is evaluated; unmatched edges are not graded.",
    );
  }
  return {
    assessment: { blockingReasons: unique(blocking), acknowledgementReasons: unique(ack) },
    rows,
    sharedEdges,
    addressFallbackUsed: matched.addressFallbackUsed,
  };
}
