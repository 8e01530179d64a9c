// The CSV reader shared by the static-estimate files, and the WCET CSV of per-function estimates
// (columns "function" and "max_cycles"; others ignored).

import { fail, ok } from "../../base/result.ts";
import type { Result } from "../../base/result.ts";

/** A static WCET estimate: the exact symbol name and its cycles (a non-negative safe integer). */
export interface StaticEstimate {
  functionName: string;
  cycles: number;
}

export const kMalformedQuoting = "Malformed CSV quoting.";
export const kUnterminatedField = "Unterminated quoted CSV field.";

/**
 * Rows of cell texts. A field is quoted when it starts with a double quote; inside, everything is
 * literal and "" stands for one quote. Rows end at LF, CR or CR LF; rows whose cells are all blank
 * are dropped; cells are not trimmed. A leading byte-order mark is ignored.
 */
export function readCsv(text: string): Result<string[][]> {
  const s = text.startsWith("\uFEFF") ? text.slice(1) : text;
  const n = s.length;
  const rows: string[][] = [];
  let row: string[] = [];
  const endRow = () => {
    if (row.some((cell) => cell.trim() !== "")) rows.push(row);
    row = [];
  };
  let i = 0;
  for (;;) {
    if (s[i] === '"') {
      let cell = "";
      let from = ++i;
      for (;;) {
        const quote = s.indexOf('"', i);
        if (quote < 0) return fail(kUnterminatedField);
        if (s[quote + 1] === '"') {
          cell += s.slice(from, quote + 1);
          i = from = quote + 2;
          continue;
        }
        cell += s.slice(from, quote);
        i = quote + 1;
        break;
      }
      if (i < n && s[i] !== "," && s[i] !== "\n" && s[i] !== "\r") return fail(kMalformedQuoting);
      row.push(cell);
    } else {
      let j = i;
      while (j < n) {
        const c = s[j];
        if (c === "," || c === "\n" || c === "\r") break;
        if (c === '"') return fail(kMalformedQuoting);
        j++;
      }
      row.push(s.slice(i, j));
      i = j;
    }
    if (i >= n) {
      endRow();
      return ok(rows);
    }
    if (s[i] === ",") {
      i++;
      continue;
    }
    i += s[i] === "\r" && s[i + 1] === "\n" ? 2 : 1;
    endRow();
    if (i >= n) return ok(rows);
  }
}

/** The value of a cell of decimal digits only that is a safe integer, else null. */
export function readCount(cell: string): number | null {
  if (!/^[0-9]+$/.test(cell)) return null;
  const value = Number(cell);
  return Number.isSafeInteger(value) ? value : null;
}

/** The header row trimmed, or the duplicate-columns refusal. */
export function readHeader(cells: readonly string[]): Result<string[]> {
  const header = cells.map((c) => c.trim());
  return new Set(header).size === header.length ? ok(header) : fail("Duplicate CSV columns.");
}

/** The estimates of a WCET CSV in row order. */
export function readWcetCsv(text: string): Result<StaticEstimate[]> {
  const read = readCsv(text);
  if (!read.ok) return read;
  const [first, ...data] = read.value;
  if (!first || data.length === 0) return fail("WCET CSV has no estimates.");
  const header = readHeader(first);
  if (!header.ok) return header;
  const nameCol = header.value.indexOf("function");
  const valueCol = header.value.indexOf("max_cycles");
  if (nameCol < 0 || valueCol < 0) {
    return fail(
      "Expected tolvane WCET CSV columns: function and max_cycles. Scenario-based results.csv is not supported.",
    );
  }
  const estimates: StaticEstimate[] = [];
  const seen = new Set<string>();
  for (let i = 0; i < data.length; i++) {
    const cells = data[i] as string[];
    const name = (cells[nameCol] ?? "").trim();
    const cycles = readCount((cells[valueCol] ?? "").trim());
    if (cells.length !== first.length || name === "" || cycles === null)
      return fail(`Invalid WCET estimate on CSV row ${i + 2}.`);
    if (seen.has(name)) return fail(`Duplicate function "${name}"; select one analysis context before import.`);
    seen.add(name);
    estimates.push({ functionName: name, cycles });
  }
  return ok(estimates);
}
