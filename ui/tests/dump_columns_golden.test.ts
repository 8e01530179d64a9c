// The back end's columnar answer read by the page, on the golden dump fixtures: each fixture's
// bytes go through parse_dump_columns in celqor-ipc (when a build of it is found), and the page's
// reader must give the fixture's JSON answer value for value, or the same error text.
import { spawnSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { describe, expect, it } from "vitest";

import { readDumpColumns } from "../src/model/formats/prof_bin/columns.ts";
import { harness } from "./harness.ts";

const dir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../testdata/dump");
const cases = readdirSync(dir)
  .filter((file) => file.endsWith(".bin"))
  .sort()
  .flatMap((file) =>
    (["strict", "salvage"] as const).map((mode) => ({ name: file.slice(0, -4), mode, salvage: mode === "salvage" })),
  );

const ipc = harness();

/** One harness run for every case: its answers, in order. */
function answers(): { ok?: number[]; error?: string }[] {
  const requests = cases.map(({ name, salvage }) =>
    JSON.stringify({
      cmd: "parse_dump_columns",
      args: { bytes: [...readFileSync(path.join(dir, `${name}.bin`))], salvage },
    }),
  );
  const run = spawnSync(ipc as string, { input: requests.join("\n") + "\n", encoding: "utf8", timeout: 60_000 });
  expect(run.error).toBeUndefined();
  return run.stdout
    .trim()
    .split("\n")
    .map((line) => JSON.parse(line) as { ok?: number[]; error?: string });
}

describe.skipIf(ipc === null)("parse_dump_columns read by the page", () => {
  const got = ipc === null ? [] : answers();

  it.each(cases.map((c, i) => ({ ...c, i })))("$name ($mode)", ({ name, mode, i }) => {
    const expected = JSON.parse(readFileSync(path.join(dir, `${name}.${mode}.json`), "utf8")) as { error?: string };
    const answer = got[i];
    if (expected.error !== undefined) {
      expect(answer).toEqual({ error: expected.error });
      return;
    }
    const read = readDumpColumns(Uint8Array.from(answer?.ok ?? []));
    expect(read).toEqual({ ok: true, value: expected });
  });
});
