import { describe, expect, it } from "vitest";

import { describeSnapshotIntegrity } from "./integrity.ts";
import type { ParsedDump } from "../records.ts";
import { record, snapshot } from "../../testing/records.ts";

const dump = (crcValid: boolean, held: number, declared: number): ParsedDump =>
  snapshot(
    Array.from({ length: held }, () => record()),
    { recordCount: declared },
    crcValid,
  );

describe("describeSnapshotIntegrity", () => {
  it.each([
    {
      name: "intact",
      dump: dump(true, 3, 3),
      salvaged: false,
      message:
        "Snapshot payload CRC verified. Recovered record count matches the declared count; overall completeness is unknown.",
      warn: false,
    },
    {
      name: "salvaged 7 of 10",
      dump: dump(false, 7, 10),
      salvaged: true,
      message:
        "Snapshot payload CRC failed or is unavailable. Only 7 of 10 declared records were recovered. Salvage mode was enabled when this snapshot was parsed; some checks may have been bypassed.",
      warn: true,
    },
    {
      name: "more records than declared",
      dump: dump(true, 4, 2),
      salvaged: false,
      message:
        "Snapshot payload CRC verified. Recovered record count exceeds the declared count; completeness is unknown.",
      warn: true,
    },
    {
      name: "salvage alone warns",
      dump: dump(true, 1, 1),
      salvaged: true,
      message: /some checks may have been bypassed\.$/,
      warn: true,
    },
    {
      name: "CRC failure alone warns",
      dump: dump(false, 1, 1),
      salvaged: false,
      message: /^Snapshot payload CRC failed/,
      warn: true,
    },
  ])("$name", ({ dump, salvaged, message, warn }) => {
    const summary = describeSnapshotIntegrity(dump, salvaged);
    if (typeof message === "string") expect(summary.message).toBe(message);
    else expect(summary.message).toMatch(message);
    expect(summary.needsWarning).toBe(warn);
  });
});
