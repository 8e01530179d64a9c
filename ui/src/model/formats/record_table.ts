// A snapshot whose records are held as columns: the decoded numbers as typed arrays (for a dump the
// back end decoded, views into its columnar answer), and the names as what names them (the symbols
// applied and the caller sites' resolved frames), not as texts per record. A maximum-size snapshot
// then takes some 4.5 MB where its record objects take ten times that, so the history keeps its runs
// this way. Its `records` are made from the columns when first read and kept only while something
// holds them (the views of the snapshot shown), then made again if it is shown again: equal records,
// never the same objects. Dumps built with `tableDump` are ordinary ParsedDump values; a copy made
// by spreading one (`{ ...dump }`) is a plain dump holding the records made.

import type { MetricRecord, ParsedDump } from "./records.ts";
import { hex8 } from "./prof_bin/reader.ts";
import { kBucketCount } from "./prof_bin/layout.ts";

/** Whole numbers up to 2^32 - 1 as they were decoded, or any other number as a double. */
export type NumberColumn = Uint32Array | Float64Array;

/** The records' numbers, one element per record in snapshot order (`buckets`: eight per record). */
export interface RecordColumns {
  readonly length: number;
  readonly fnAddress: Uint32Array;
  readonly callerSite: Uint32Array;
  readonly callCount: NumberColumn;
  readonly totalCycles: NumberColumn;
  readonly minCycles: NumberColumn;
  readonly maxCycles: NumberColumn;
  readonly avgCycles: NumberColumn;
  readonly jitterCycles: NumberColumn;
  readonly stddevCycles: NumberColumn;
  readonly p50Cycles: NumberColumn;
  readonly p99Cycles: NumberColumn;
  readonly buckets: Uint16Array | Float64Array;
}

/** The number columns of RecordColumns, in record order. */
export const kNumberColumns = [
  "callCount",
  "totalCycles",
  "minCycles",
  "maxCycles",
  "avgCycles",
  "jitterCycles",
  "stddevCycles",
  "p50Cycles",
  "p99Cycles",
] as const;

/**
 * What names a table's records beyond their addresses. Without one a record has its placeholder
 * names: "0x" and eight hex digits, "<root>" for caller site 0, "??:0".
 */
export interface RecordNaming {
  /**
   * Names `record` (made without names, demangled name, caller source or inline frames) as the
   * record of these addresses: sets `sourceLocation` and adds members after every other one, and
   * answers which names it set (kNamedFunction, kNamedCaller); the table sets the placeholders of
   * the others.
   */
  name(record: MetricRecord, fnAddress: number, callerSite: number): number;
  /** Whether this naming names every record exactly as `other` does. */
  sameAs(other: RecordNaming): boolean;
}

/** RecordNaming.name set `functionName`. */
export const kNamedFunction = 1;
/** RecordNaming.name set `callerName`. */
export const kNamedCaller = 2;

// The two upper-case hex digits of every byte value.
const kHexPairs = Array.from({ length: 256 }, (_, b) => b.toString(16).toUpperCase().padStart(2, "0"));

/**
 * hex8 of an address, joined from the hex pairs of its bytes: building each text from character
 * codes costs WebKit some 120 ms for 65,535 records, this about a third. (Cutting one long text into
 * slices is faster still, but WebKit then holds some 100 MB more.)
 */
function addressText(v: number): string {
  return (
    "0x" +
    (kHexPairs[v >>> 24] as string) +
    (kHexPairs[(v >>> 16) & 255] as string) +
    (kHexPairs[(v >>> 8) & 255] as string) +
    (kHexPairs[v & 255] as string)
  );
}

/**
 * The record list made last is held here as well as by its table's weak reference: a list made
 * ahead of its first reader (in slices, between turns of the event loop) is then still there when
 * the reader comes, whenever the engine collects.
 */
const lastMade: { list: MetricRecord[] | null } = { list: null };

/** Records in the making: `list` holds the first `next`. */
interface Making {
  readonly list: MetricRecord[];
  next: number;
  /** Records to reuse where equal, by position. */
  readonly previous: readonly MetricRecord[] | null;
}

/** The columns and naming of a snapshot's records, and the records made from them. */
export class RecordTable {
  /** The record list made last, while anything holds it. */
  private made: WeakRef<MetricRecord[]> | null = null;
  private making: Making | null = null;

  constructor(
    readonly columns: RecordColumns,
    readonly naming: RecordNaming | null,
  ) {}

  /** The records, made now unless they are held from before. */
  records(): MetricRecord[] {
    const held = this.made?.deref();
    if (held !== undefined) return held;
    this.making ??= { list: new Array<MetricRecord>(this.columns.length), next: 0, previous: null };
    while (this.step(Infinity)) {
      // Every record is made in one step.
    }
    return this.made?.deref() as MetricRecord[];
  }

  /** The records if they are held from before; never makes them. */
  heldRecords(): MetricRecord[] | null {
    return this.made?.deref() ?? null;
  }

  /**
   * Starts making the records in steps (`step`), reusing `previous[i]` where it equals record i;
   * answers false when they are held already.
   */
  startMaking(previous: readonly MetricRecord[] | null): boolean {
    if (this.heldRecords() !== null) return false;
    this.making ??= { list: new Array<MetricRecord>(this.columns.length), next: 0, previous };
    return true;
  }

  /** Takes `list` as the records made: it must hold what the columns and naming make. */
  adopt(list: MetricRecord[]): void {
    this.making = null;
    this.keep(list);
  }

  private keep(list: MetricRecord[]): void {
    Object.defineProperty(list, kListColumns, { value: this.columns, configurable: true });
    this.made = new WeakRef(list);
    lastMade.list = list;
  }

  /** Makes up to `count` more records of the making started; answers whether more remain. */
  step(count: number): boolean {
    const making = this.making;
    if (making === null) return false;
    const end = Math.min(this.columns.length, making.next + count);
    const { list, previous } = making;
    for (let i = making.next; i < end; i++) {
      const record = this.record(i);
      const old = previous?.[i];
      list[i] = old !== undefined && sameRecord(old, record) ? old : record;
    }
    making.next = end;
    if (end < this.columns.length) return true;
    this.making = null;
    this.keep(list);
    return false;
  }

  /** Record `i`, made from the columns. */
  record(i: number): MetricRecord {
    const c = this.columns;
    const fnAddress = c.fnAddress[i] as number;
    const callerSite = c.callerSite[i] as number;
    const b = i * kBucketCount;
    const buckets = c.buckets;
    const record: MetricRecord = {
      fnAddress,
      callerSite,
      functionName: "",
      callerName: "<root>",
      sourceLocation: "??:0",
      callCount: c.callCount[i] as number,
      totalCycles: c.totalCycles[i] as number,
      minCycles: c.minCycles[i] as number,
      maxCycles: c.maxCycles[i] as number,
      avgCycles: c.avgCycles[i] as number,
      jitterCycles: c.jitterCycles[i] as number,
      stddevCycles: c.stddevCycles[i] as number,
      p50Cycles: c.p50Cycles[i] as number,
      p99Cycles: c.p99Cycles[i] as number,
      // Written out: a literal is many times faster than Array.from(subarray) in WebKit.
      buckets: [
        buckets[b] as number,
        buckets[b + 1] as number,
        buckets[b + 2] as number,
        buckets[b + 3] as number,
        buckets[b + 4] as number,
        buckets[b + 5] as number,
        buckets[b + 6] as number,
        buckets[b + 7] as number,
      ],
    };
    const named = this.naming === null ? 0 : this.naming.name(record, fnAddress, callerSite);
    if ((named & kNamedFunction) === 0) record.functionName = addressText(fnAddress);
    if ((named & kNamedCaller) === 0 && callerSite !== 0) record.callerName = addressText(callerSite);
    return record;
  }

  /** Whether `other` holds the same records: equal columns, the same naming. */
  sameRecordsAs(other: RecordTable): boolean {
    if (other === this) return true;
    // The columns first: where records changed, they tell at once.
    if (!sameColumns(this.columns, other.columns)) return false;
    const a = this.naming;
    const b = other.naming;
    return a === null ? b === null : b !== null && a.sameAs(b);
  }
}

function sameValues(a: ArrayLike<number>, b: ArrayLike<number>): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) return false;
  return true;
}

function sameColumns(a: RecordColumns, b: RecordColumns): boolean {
  if (a === b) return true;
  return (
    a.length === b.length &&
    sameValues(a.fnAddress, b.fnAddress) &&
    sameValues(a.callerSite, b.callerSite) &&
    kNumberColumns.every((key) => sameValues(a[key], b[key])) &&
    sameValues(a.buckets, b.buckets)
  );
}

const kTable = Symbol("record table");
const kListColumns = Symbol("record columns");

/**
 * The columns a record list was made from, or null for a list made otherwise. Lists made from the
 * same columns differ in their names at most (a snapshot named anew).
 */
export function recordColumnsOf(records: readonly MetricRecord[]): RecordColumns | null {
  return (records as readonly MetricRecord[] & { [kListColumns]?: RecordColumns })[kListColumns] ?? null;
}

type WithTable = ParsedDump & { [kTable]?: RecordTable };

/** The members of a dump besides its records. */
export type DumpFacts = Omit<ParsedDump, "records">;

/** A dump whose records are `table`'s, with the header and facts of `facts`. */
export function tableDump(table: RecordTable, facts: DumpFacts): ParsedDump {
  const { header, trailerCrc32, crcValid, ...marks } = facts;
  const dump = { header, trailerCrc32, crcValid, ...marks } as WithTable;
  Object.defineProperty(dump, "records", { get: () => table.records(), enumerable: true, configurable: true });
  // Not enumerable: a copy by spreading is a plain dump of the records made.
  Object.defineProperty(dump, kTable, { value: table });
  return dump;
}

/** The table behind `dump`'s records, or null when it holds them as objects. */
export function tableOf(dump: ParsedDump): RecordTable | null {
  return (dump as WithTable)[kTable] ?? null;
}

/** The members of `dump` besides its records, without reading them. */
export function factsOf(dump: ParsedDump): DumpFacts {
  const facts: Record<string, unknown> = {};
  for (const key of Object.keys(dump))
    if (key !== "records") facts[key] = (dump as unknown as Record<string, unknown>)[key];
  return facts as unknown as DumpFacts;
}

/** A new dump object of the same records as `dump` (the same table or list), with `changes` applied. */
export function withFacts(dump: ParsedDump, changes: Partial<DumpFacts> = {}): ParsedDump {
  const table = tableOf(dump);
  if (table === null) return { ...dump, ...changes };
  return tableDump(table, { ...factsOf(dump), ...changes });
}

/** The number of records, without making them. */
export function recordCount(dump: ParsedDump): number {
  return tableOf(dump)?.columns.length ?? dump.records.length;
}

/** The records of `dump` if they are held (always for a dump of record objects); never makes them. */
export function heldRecords(dump: ParsedDump): readonly MetricRecord[] | null {
  const table = tableOf(dump);
  return table === null ? dump.records : table.heldRecords();
}

function wholeU32(value: number): boolean {
  return Number.isInteger(value) && value >= 0 && value <= 0xffffffff && !Object.is(value, -0);
}

function numberColumn(records: readonly MetricRecord[], key: (typeof kNumberColumns)[number]): NumberColumn {
  const n = records.length;
  let whole = true;
  for (let i = 0; i < n && whole; i++) whole = wholeU32((records[i] as MetricRecord)[key]);
  const out = whole ? new Uint32Array(n) : new Float64Array(n);
  for (let i = 0; i < n; i++) out[i] = (records[i] as MetricRecord)[key];
  return out;
}

/** Whether `record` is as a decoder makes it: placeholder names, nothing the page adds. */
function decodedForm(record: MetricRecord): boolean {
  const caller = record.callerSite;
  return (
    wholeU32(record.fnAddress) &&
    wholeU32(caller) &&
    record.functionName === hex8(record.fnAddress) &&
    record.callerName === (caller === 0 ? "<root>" : hex8(caller)) &&
    record.sourceLocation === "??:0" &&
    Array.isArray(record.buckets) &&
    record.buckets.length === kBucketCount &&
    record.demangledName === undefined &&
    record.callerSourceLocation === undefined &&
    record.callerInlineFrames === undefined &&
    record.budgetCycles === undefined &&
    record.slaBreaches === undefined
  );
}

/**
 * `dump` with its records held as columns, its present records kept as the ones made; `dump` itself
 * when a record is not in the form a decoder gives (names applied, budgets) or it already is.
 */
export function compactDump(dump: ParsedDump): ParsedDump {
  if (tableOf(dump) !== null) return dump;
  const records = dump.records;
  if (!records.every(decodedForm)) return dump;
  const n = records.length;
  let wholeBuckets = true;
  const buckets = new Float64Array(n * kBucketCount);
  for (let i = 0; i < n; i++) {
    const b = (records[i] as MetricRecord).buckets;
    for (let k = 0; k < kBucketCount; k++) {
      const v = b[k] as number;
      buckets[i * kBucketCount + k] = v;
      if (wholeBuckets && !(Number.isInteger(v) && v >= 0 && v <= 0xffff && !Object.is(v, -0))) wholeBuckets = false;
    }
  }
  const columns: RecordColumns = {
    length: n,
    fnAddress: Uint32Array.from(records, (r) => r.fnAddress),
    callerSite: Uint32Array.from(records, (r) => r.callerSite),
    callCount: numberColumn(records, "callCount"),
    totalCycles: numberColumn(records, "totalCycles"),
    minCycles: numberColumn(records, "minCycles"),
    maxCycles: numberColumn(records, "maxCycles"),
    avgCycles: numberColumn(records, "avgCycles"),
    jitterCycles: numberColumn(records, "jitterCycles"),
    stddevCycles: numberColumn(records, "stddevCycles"),
    p50Cycles: numberColumn(records, "p50Cycles"),
    p99Cycles: numberColumn(records, "p99Cycles"),
    buckets: wholeBuckets ? Uint16Array.from(buckets) : buckets,
  };
  const table = new RecordTable(columns, null);
  // The records at hand are the ones made: equal to what the columns make, by construction.
  table.adopt(records);
  return tableDump(table, factsOf(dump));
}

function sameBuckets(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Structural equality of plain data (inline frames). */
export function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameData(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let keys = 0;
  for (const key in x) {
    if (!Object.hasOwn(x, key)) continue;
    if (!Object.hasOwn(y, key) || !sameData(x[key], y[key])) return false;
    keys++;
  }
  for (const key in y) if (Object.hasOwn(y, key)) keys--;
  return keys === 0;
}

/**
 * Whether two records hold the same values: every member of MetricRecord, named one by one (a
 * generic walk over the keys costs WebKit several times as much over 65,535 records). A member that
 * is absent and one that is undefined count as the same.
 */
export function sameRecord(a: MetricRecord, b: MetricRecord): boolean {
  return (
    a.callCount === b.callCount &&
    a.totalCycles === b.totalCycles &&
    a.maxCycles === b.maxCycles &&
    a.minCycles === b.minCycles &&
    a.fnAddress === b.fnAddress &&
    a.callerSite === b.callerSite &&
    a.avgCycles === b.avgCycles &&
    a.jitterCycles === b.jitterCycles &&
    a.stddevCycles === b.stddevCycles &&
    a.p50Cycles === b.p50Cycles &&
    a.p99Cycles === b.p99Cycles &&
    a.functionName === b.functionName &&
    a.callerName === b.callerName &&
    a.sourceLocation === b.sourceLocation &&
    sameBuckets(a.buckets, b.buckets) &&
    a.demangledName === b.demangledName &&
    a.callerSourceLocation === b.callerSourceLocation &&
    a.budgetCycles === b.budgetCycles &&
    a.slaBreaches === b.slaBreaches &&
    sameData(a.callerInlineFrames, b.callerInlineFrames)
  );
}
