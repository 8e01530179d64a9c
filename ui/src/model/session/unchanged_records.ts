// A new snapshot of the same target shares what did not change with the one shown: records equal in
// every member keep the shown objects, and when every record is unchanged the shown record list
// itself is kept. Views and selectors memoise by identity (the metrics index and its sort orders by
// record list, rows by record), so a live poll that brings the same records recomputes nothing for
// them. Records are plain data (numbers, texts, arrays and objects of them).

import type { MetricRecord, ParsedDump } from "../formats/records.ts";
import { factsOf, sameRecord, tableDump, tableOf } from "../formats/record_table.ts";

/**
 * `next` with the records of `previous` that it holds unchanged (by position), or `next` itself;
 * every other member is `next`'s, the page's facts about it (symbols applied, salvage mode) too.
 * A snapshot held as columns shares the shown one's table when they hold the same records; one
 * record at a time, it shares them as its records are made (makeRecords in the controllers).
 */
export function shareUnchangedRecords(previous: ParsedDump | null, next: ParsedDump): ParsedDump {
  if (previous === null || previous === next) return next;
  const table = tableOf(next);
  if (table !== null) {
    const shown = tableOf(previous);
    return shown !== null && shown !== table && shown.sameRecordsAs(table) ? tableDump(shown, factsOf(next)) : next;
  }
  const before = previous.records;
  const after = next.records;
  let shared: MetricRecord[] | null = null;
  let all = before.length === after.length;
  for (let i = 0; i < after.length; i++) {
    const old = before[i];
    const record = after[i] as MetricRecord;
    if (old !== undefined && old !== record && sameRecord(old, record)) {
      shared ??= after.slice();
      shared[i] = old;
    } else if (old !== record) {
      all = false;
    }
  }
  if (all) return { ...next, records: before };
  return shared === null ? next : { ...next, records: shared };
}
