// How far a parsed snapshot can be trusted, as one message for the integrity note.

import type { ParsedDump } from "../records.ts";

export interface IntegritySummary {
  needsWarning: boolean;
  message: string;
}

/** Summarises the trailer check, the recovered record count and salvage mode of `dump`. */
export function describeSnapshotIntegrity(dump: ParsedDump, salvaged: boolean): IntegritySummary {
  const n = dump.records.length;
  const d = dump.header.recordCount;
  const parts = [dump.crcValid ? "Snapshot payload CRC verified." : "Snapshot payload CRC failed or is unavailable."];
  if (n < d) parts.push(`Only ${n} of ${d} declared records were recovered.`);
  else if (n === d) parts.push("Recovered record count matches the declared count; overall completeness is unknown.");
  else parts.push("Recovered record count exceeds the declared count; completeness is unknown.");
  if (salvaged)
    parts.push("Salvage mode was enabled when this snapshot was parsed; some checks may have been bypassed.");
  return { needsWarning: !dump.crcValid || salvaged || n !== d, message: parts.join(" ") };
}
