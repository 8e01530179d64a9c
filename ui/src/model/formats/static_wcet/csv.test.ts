import { describe, expect, it } from "vitest";

import { fail, ok } from "../../base/result.ts";
import { readCsv, readWcetCsv } from "./csv.ts";
import { fixture } from "./fixture_text.ts";

describe("readCsv", () => {
  it.each([
    {
      name: "plain rows",
      text: "a,b\n1,2\n",
      want: ok([
        ["a", "b"],
        ["1", "2"],
      ]),
    },
    {
      name: "CR and CR LF line ends",
      text: "a,b\r1,2\r\n3,4",
      want: ok([
        ["a", "b"],
        ["1", "2"],
        ["3", "4"],
      ]),
    },
    { name: "byte-order mark", text: "\uFEFFa\n", want: ok([["a"]]) },
    {
      name: "quoted comma, line end and quote",
      text: '"a,b","x\r\ny","say ""hi"""\n',
      want: ok([["a,b", "x\r\ny", 'say "hi"']]),
    },
    { name: "blank rows dropped, cells kept untrimmed", text: "\n , \n a ,b\n\n", want: ok([[" a ", "b"]]) },
    { name: "trailing comma is an empty cell", text: "a,", want: ok([["a", ""]]) },
    { name: "empty quoted cell", text: '"",x', want: ok([["", "x"]]) },
    { name: "empty text", text: "", want: ok([]) },
    { name: "quote inside an unquoted cell", text: 'a"b,c', want: fail("Malformed CSV quoting.") },
    { name: "quote after blanks", text: ' "a",b', want: fail("Malformed CSV quoting.") },
    { name: "text after a closing quote", text: '"a"b,c', want: fail("Malformed CSV quoting.") },
    { name: "unterminated quote", text: 'a,"b\nc', want: fail("Unterminated quoted CSV field.") },
  ])("$name", ({ text, want }) => {
    expect(readCsv(text)).toEqual(want);
  });
});

describe("readWcetCsv", () => {
  const good = fixture("motor.wcet.csv");
  const estimates = [
    { functionName: "FOC_ControlLoop", cycles: 1400 },
    { functionName: "PID_ComputeTorque", cycles: 520 },
    { functionName: "SVPWM_UpdateDuty", cycles: 150 },
  ];

  it("reads the fixture, ignoring other columns", () => {
    expect(readWcetCsv(good)).toEqual(ok(estimates));
  });

  it("reads the fixture saved with a byte-order mark and CR LF alike", () => {
    expect(readWcetCsv("\uFEFF" + good.replace(/\n/g, "\r\n"))).toEqual(ok(estimates));
  });

  it.each([
    {
      name: "blanks around the value",
      text: "function,max_cycles\n f , 12 \n",
      want: ok([{ functionName: "f", cycles: 12 }]),
    },
    { name: "zero cycles", text: "max_cycles,function\n0,idle\n", want: ok([{ functionName: "idle", cycles: 0 }]) },
    {
      name: "quoted name holding a comma",
      text: 'function,max_cycles\n"a,b",5\n',
      want: ok([{ functionName: "a,b", cycles: 5 }]),
    },
  ])("accepts $name", ({ text, want }) => {
    expect(readWcetCsv(text)).toEqual(want);
  });

  const columns =
    "Expected tolvane WCET CSV columns: function and max_cycles. Scenario-based results.csv is not supported.";
  it.each([
    { name: "no rows", text: "", error: "WCET CSV has no estimates." },
    { name: "header only", text: "function,max_cycles\n", error: "WCET CSV has no estimates." },
    { name: "duplicate columns", text: "function, function,max_cycles\na,a,1\n", error: "Duplicate CSV columns." },
    { name: "other letter case", text: "Function,MAX_CYCLES\na,1\n", error: columns },
    { name: "scenario report without root", text: "release,scenario,cycles\nr1,s,1\n", error: columns },
    { name: "decimal", text: "function,max_cycles\na,1\nb,12.5\n", error: "Invalid WCET estimate on CSV row 3." },
    { name: "negative", text: "function,max_cycles\na,-3\n", error: "Invalid WCET estimate on CSV row 2." },
    { name: "exponent", text: "function,max_cycles\na,1e3\n", error: "Invalid WCET estimate on CSV row 2." },
    { name: "empty value", text: "function,max_cycles\na,\n", error: "Invalid WCET estimate on CSV row 2." },
    { name: "empty name", text: "function,max_cycles\n ,4\n", error: "Invalid WCET estimate on CSV row 2." },
    { name: "2^53", text: "function,max_cycles\na,9007199254740992\n", error: "Invalid WCET estimate on CSV row 2." },
    { name: "missing cell", text: "function,max_cycles,notes\na,4\n", error: "Invalid WCET estimate on CSV row 2." },
    {
      name: "blank rows not counted",
      text: "function,max_cycles\n\na,1\n\nb,x\n",
      error: "Invalid WCET estimate on CSV row 3.",
    },
    {
      name: "duplicate function",
      text: "function,max_cycles\na,1\na,2\n",
      error: 'Duplicate function "a"; select one analysis context before import.',
    },
    { name: "quote in a name", text: 'function,max_cycles\nfo"o,1\n', error: "Malformed CSV quoting." },
  ])("refuses $name", ({ text, error }) => {
    expect(readWcetCsv(text)).toEqual(fail(error));
  });
});
