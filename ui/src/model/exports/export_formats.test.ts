import { describe, expect, it } from "vitest";

import {
  defaultExportFileName,
  dialogFileName,
  exportedStatus,
  exportFormats,
  formatUnavailableReason,
  integrityConfirmationText,
  missingInputStatus,
  namedExportedStatus,
  quickExportedStatus,
} from "./export_formats.ts";

describe("export file names", () => {
  it.each([
    ["bin", "profiler_capture_92c798b0.bin"],
    ["csv", "profiler_92c798b0.csv"],
    ["json", "profiler_92c798b0.telemetry.json"],
    ["markdown", "profiler_92c798b0.md"],
    ["html", "profiler_92c798b0_audit_report.html"],
    ["speedscope", "profiler_92c798b0.speedscope.json"],
    ["perfetto", "profiler_92c798b0.perfetto.json"],
  ] as const)("quick %s export of the demo session", (format, name) => {
    expect(defaultExportFileName(format, 2462554288)).toBe(name);
  });

  it.each([
    ["typed name, CSV", "nightly", "csv", "nightly.csv"],
    ["typed name, JSON", "nightly", "json", "nightly.telemetry.json"],
    ["extension already there", "nightly.csv", "csv", "nightly.csv"],
    ["extension match is case-sensitive", "nightly.CSV", "csv", "nightly.CSV.csv"],
    ["HTML extension is the whole suffix", "audit", "html", "audit_audit_report.html"],
    ["blanks trimmed", "  run 1  ", "markdown", "run 1.md"],
    ["cleared field: the default name", "   ", "bin", "profiler_2a.bin"],
  ] as const)("dialog: %s", (_name, typed, format, expected) => {
    expect(dialogFileName(typed, "profiler_2a", format)).toBe(expected);
  });

  it("describes every format without links or placeholders", () => {
    for (const f of exportFormats) expect(f.description).not.toMatch(/https?:|www\.|\{viewer\}/);
  });
});

describe("availability and texts", () => {
  it.each([
    ["csv", false, false, null, "No capture loaded."],
    ["perfetto", true, false, null, "Requires an RTOS stream (.stream / .stfr)"],
    ["perfetto", true, true, null, null],
    ["json", true, false, "version 2", "version 2"],
    ["csv", true, false, "version 2", null],
  ] as const)("%s with snapshot %s, stream %s, telemetry reason %s", (format, snap, stream, reason, expected) => {
    expect(formatUnavailableReason(format, snap, stream, reason === null ? {} : { json: reason })).toBe(expected);
  });

  it.each([
    ["bin", null],
    ["csv", null],
    ["json", null],
    ["html", null],
    ["markdown", null],
    ["speedscope", null],
    ["perfetto", "Requires an RTOS stream (.stream / .stfr)"],
  ] as const)("%s with a snapshot and no stream: %s", (format, expected) => {
    expect(formatUnavailableReason(format, true, false, {})).toBe(expected);
  });

  it("joins integrity warnings into one confirmation", () => {
    expect(integrityConfirmationText([])).toBeNull();
    expect(integrityConfirmationText(["A.", "B."])).toBe(
      "A.\nB.\n\nSome export formats do not preserve integrity warnings. A binary export writes a new CRC. Review this before sharing the exported data.\n\nContinue exporting?",
    );
  });

  it("names the session bare in quick exports and after 0x from the dialog", () => {
    expect(quickExportedStatus("csv", 2462554288)).toBe("Exported csv for session 92c798b0.");
    expect(namedExportedStatus("nightly.csv", 2462554288)).toBe("Exported nightly.csv for session 0x92c798b0.");
  });
});

describe("the status line of an export", () => {
  it.each([
    [
      "quick binary, no snapshot",
      "bin",
      false,
      false,
      true,
      "Load or capture a snapshot before exporting binary telemetry.",
    ],
    ["binary from the dialog, no snapshot", "bin", false, false, false, "Load or capture a snapshot before exporting."],
    ["quick CSV, no snapshot", "csv", false, true, true, "Load or capture a snapshot before exporting."],
    [
      "trace without a snapshot: the snapshot first",
      "perfetto",
      false,
      false,
      true,
      "Load or capture a snapshot before exporting.",
    ],
    ["quick trace, no stream", "perfetto", true, false, true, "Load a timeline stream before exporting Perfetto."],
    [
      "trace from the dialog, no stream",
      "perfetto",
      true,
      false,
      false,
      "Load a timeline stream before exporting Perfetto.",
    ],
    ["trace with both", "perfetto", true, true, true, null],
    ["CSV without a stream", "csv", true, false, false, null],
  ] as const)("%s", (_name, format, snapshot, stream, quick, expected) => {
    expect(missingInputStatus(format, snapshot, stream, quick)).toBe(expected);
  });

  it.each([
    ["quick binary: its bytes", "bin", undefined, "Exported PROF-BIN v5 binary (3 bytes with CRC-32 trailer)"],
    [
      "binary from the dialog: its bytes and name",
      "bin",
      "a.bin",
      "Exported PROF-BIN v5 binary (3 bytes with CRC-32 trailer) as a.bin",
    ],
    ["quick CSV: the format and the bare session", "csv", undefined, "Exported csv for session 92c798b0."],
    ["CSV from the dialog: the name and the session", "csv", "a.csv", "Exported a.csv for session 0x92c798b0."],
  ] as const)("%s", (_name, format, fileName, expected) => {
    expect(exportedStatus(format, 2462554288, new Uint8Array(3), fileName)).toBe(expected);
  });
});
