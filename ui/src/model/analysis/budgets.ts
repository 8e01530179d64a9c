// Timing budgets per function name and their evaluation against the observed maxima.
//
// Two sources: the page's own budgets ("celqor"), a map from function name to cycles kept for the
// life of the window and saved in workspaces, and firmware budgets ("firmware"), the optional
// `budgetCycles` of a record (set only by the demo data). A page budget wins. Budgets are kept in a
// `Map`, so any name — "constructor", "__proto__", "toString" — is an ordinary key.

import { isJsonObject } from "../base/json.ts";
import type { MetricRecord, ParsedDump } from "../formats/records.ts";

/** Page budgets: function name to a budget in cycles (a positive safe integer). */
export type PageBudgets = ReadonlyMap<string, number>;

export type BudgetStatus = "BREACH" | "AT RISK" | "OK" | "NO BUDGET";
export type BudgetSource = "celqor" | "firmware";

/** One function name evaluated against its budget. */
export interface BudgetRow {
  functionName: string;
  budget: number | null;
  observedMax: number;
  firmwareBreaches: number;
  usedPercent: number | null;
  status: BudgetStatus;
  source: BudgetSource | null;
  headroom: number | null;
}

export const kDefaultWarnPercent = 90;
export const kDefaultSuggestMargin = 10;
export const kMaxSuggestMargin = 1000;

export const EMPTY_BUDGETS: PageBudgets = new Map();

/** A budget value that may stand: an integer from 1 to 2^53 − 1. */
export function isBudgetValue(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value > 0;
}

/**
 * Page budgets from a saved value: the own entries of a plain object whose name is neither empty nor
 * "__proto__" and whose budget may stand; an empty map for anything else.
 */
export function sanitizeBudgets(value: unknown): Map<string, number> {
  const budgets = new Map<string, number>();
  if (!isJsonObject(value)) return budgets;
  for (const [name, cycles] of Object.entries(value)) {
    if (name !== "" && name !== "__proto__" && isBudgetValue(cycles)) budgets.set(name, cycles);
  }
  return budgets;
}

/** The records with every page budget written into `budgetCycles`; the same array when none apply. */
export function mergeBudgets(records: readonly MetricRecord[], budgets: PageBudgets): readonly MetricRecord[] {
  if (budgets.size === 0) return records;
  let out: MetricRecord[] | null = null;
  for (let i = 0; i < records.length; i++) {
    const record = records[i] as MetricRecord;
    const budget = budgets.get(record.functionName);
    if (budget === undefined || record.budgetCycles === budget) continue;
    out ??= records.slice();
    out[i] = { ...record, budgetCycles: budget };
  }
  return out ?? records;
}

/** The snapshot as the views see it: the same object when no page budget changes a record. */
export function mergeBudgetsIntoDump(dump: ParsedDump, budgets: PageBudgets): ParsedDump {
  const records = mergeBudgets(dump.records, budgets);
  return records === dump.records ? dump : { ...dump, records: records as MetricRecord[] };
}

const kStatusRank: Record<BudgetStatus, number> = { BREACH: 0, "AT RISK": 1, OK: 2, "NO BUDGET": 3 };

const nameCollator = new Intl.Collator();

interface Group {
  name: string;
  observedMax: number;
  firmwareBudget: number | null;
  firmwareBreaches: number;
}

function groupByName(records: readonly MetricRecord[]): Group[] {
  const groups = new Map<string, Group>();
  for (const r of records) {
    let g = groups.get(r.functionName);
    if (g === undefined) {
      g = { name: r.functionName, observedMax: r.maxCycles, firmwareBudget: null, firmwareBreaches: 0 };
      groups.set(r.functionName, g);
    } else if (r.maxCycles > g.observedMax) {
      g.observedMax = r.maxCycles;
    }
    if (isBudgetValue(r.budgetCycles) && (g.firmwareBudget === null || r.budgetCycles < g.firmwareBudget)) {
      g.firmwareBudget = r.budgetCycles;
    }
    g.firmwareBreaches += r.slaBreaches ?? 0;
  }
  return [...groups.values()];
}

/**
 * One row per distinct function name, worst first: status rank, then used percent descending, then
 * name. A maximum equal to the budget is not a breach (100 % used).
 */
export function evaluateBudgets(
  records: readonly MetricRecord[],
  budgets: PageBudgets,
  warnPercent: number = kDefaultWarnPercent,
): BudgetRow[] {
  const rows = groupByName(records).map((g): BudgetRow => {
    const page = budgets.get(g.name);
    const budget = page ?? g.firmwareBudget;
    const source: BudgetSource | null = page !== undefined ? "celqor" : budget !== null ? "firmware" : null;
    const usedPercent = budget === null ? null : (g.observedMax / budget) * 100;
    let status: BudgetStatus;
    if (budget === null) status = g.firmwareBreaches > 0 ? "BREACH" : "NO BUDGET";
    else if (g.observedMax > budget || g.firmwareBreaches > 0) status = "BREACH";
    else if ((usedPercent as number) >= warnPercent) status = "AT RISK";
    else status = "OK";
    return {
      functionName: g.name,
      budget,
      observedMax: g.observedMax,
      firmwareBreaches: g.firmwareBreaches,
      usedPercent,
      status,
      source,
      headroom: budget === null ? null : budget - g.observedMax,
    };
  });
  return rows.sort(
    (a, b) =>
      kStatusRank[a.status] - kStatusRank[b.status] ||
      (b.usedPercent ?? 0) - (a.usedPercent ?? 0) ||
      nameCollator.compare(a.functionName, b.functionName),
  );
}

/** Names of the rows in breach, in row order. */
export function breachedFunctions(rows: readonly BudgetRow[]): string[] {
  return rows.filter((r) => r.status === "BREACH").map((r) => r.functionName);
}

/**
 * New page budgets: each name with a non-zero maximum gets ceil(max × (100 + margin) / 100 − 1e-9).
 * Without `replaceAll`, names that already have a page or firmware budget keep what they have.
 */
export function suggestBudgets(
  records: readonly MetricRecord[],
  budgets: PageBudgets,
  marginPercent: number,
  replaceAll = false,
): Map<string, number> {
  const out = new Map(budgets);
  for (const g of groupByName(records)) {
    const maximum = Math.max(0, g.observedMax);
    if (maximum === 0) continue;
    if (!replaceAll && (budgets.has(g.name) || g.firmwareBudget !== null)) continue;
    const suggested = Math.ceil((maximum * (100 + marginPercent)) / 100 - 0.000000001);
    if (isBudgetValue(suggested)) out.set(g.name, suggested);
  }
  return out;
}

/** The budgets with one name set to `cycles`, or removed with null. Same map when nothing changes. */
export function withBudget(budgets: PageBudgets, name: string, cycles: number | null): PageBudgets {
  if (cycles === null) {
    if (!budgets.has(name)) return budgets;
    const out = new Map(budgets);
    out.delete(name);
    return out;
  }
  if (!isBudgetValue(cycles) || budgets.get(name) === cycles) return budgets;
  return new Map(budgets).set(name, cycles);
}

/** The inspector sets a budget by address: it goes to the name of the first record at that address. */
export function withBudgetForAddress(
  budgets: PageBudgets,
  records: readonly MetricRecord[],
  fnAddress: number,
  cycles: number,
): PageBudgets {
  const record = records.find((r) => r.fnAddress === fnAddress);
  return record === undefined ? budgets : withBudget(budgets, record.functionName, cycles);
}

/** The at-risk threshold as the page keeps it: a whole percentage 1..100, else the default. */
export function sanitizeWarnPercent(value: unknown): number {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= 100
    ? value
    : kDefaultWarnPercent;
}

/** The threshold field's text as a whole percentage 1..100, or null to keep the current one. */
export function parseWarnPercentEntry(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= 1 && value <= 100 ? value : null;
}

/** The suggestion margin field's text as a percentage 0..1000 (empty reads as 0), or null. */
export function parseMarginEntry(text: string): number | null {
  const trimmed = text.trim();
  const value = trimmed === "" ? 0 : Number(trimmed);
  return Number.isFinite(value) && value >= 0 && value <= kMaxSuggestMargin ? value : null;
}

/** Plain decimal notation as a number field produces it (no hex, no "Infinity"). */
const kDecimalText = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** What committing a budget field of the panel does. */
export type BudgetFieldCommit =
  | { kind: "set"; cycles: number }
  | { kind: "remove" }
  /** Nothing changes; the field shows the row's budget again. */
  | { kind: "keep" };

export function commitBudgetField(text: string, row: BudgetRow): BudgetFieldCommit {
  const trimmed = text.trim();
  if (trimmed === "") return row.source === "celqor" ? { kind: "remove" } : { kind: "keep" };
  if (!kDecimalText.test(trimmed)) return { kind: "keep" };
  const cycles = Number(trimmed);
  if (!isBudgetValue(cycles) || cycles === row.budget) return { kind: "keep" };
  return { kind: "set", cycles };
}

export interface BudgetCounts {
  breach: number;
  atRisk: number;
  ok: number;
  noBudget: number;
}

export function budgetCounts(rows: readonly BudgetRow[]): BudgetCounts {
  const counts: BudgetCounts = { breach: 0, atRisk: 0, ok: 0, noBudget: 0 };
  for (const r of rows) {
    if (r.status === "BREACH") counts.breach++;
    else if (r.status === "AT RISK") counts.atRisk++;
    else if (r.status === "OK") counts.ok++;
    else counts.noBudget++;
  }
  return counts;
}

/** The panel's status line. */
export function budgetStatusLine(rows: readonly BudgetRow[]): string {
  if (rows.length === 0) return "No measurements loaded; budget status is unavailable.";
  const c = budgetCounts(rows);
  return `${c.breach} breach · ${c.atRisk} at risk · ${c.ok} ok · ${c.noBudget} without budget`;
}
