// The stream fixtures shared with the back end, as the page receives them in the desktop shell: the
// back end's columnar answer (parse_stream_columns through celqor-ipc, when a build of the harness is
// found) read by the page's reader must give the expected JSON beside each fixture. The page's own
// decoder is checked on the same fixtures in src/model/formats/golden_fixtures.test.ts.
import { describe, expect, it } from "vitest";

import { readStreamColumns } from "../src/model/formats/prof_stream/columns.ts";
import { callHarness, harness } from "./harness.ts";
import { asJson, streamFixtures as cases } from "./stream_fixtures.ts";

const ipc = harness();

describe("stream fixtures as columns", () => {
  it("finds fixtures", () => {
    expect(cases.length).toBeGreaterThan(0);
  });

  it.skipIf(ipc === null).each(cases)("$name ($mode) through parse_stream_columns", ({ bytes, mode, expected }) => {
    const answer = callHarness(ipc as string, "parse_stream_columns", {
      bytes: [...bytes],
      verifyCrc: mode === "verify",
    });
    expect(answer.error).toBeUndefined();
    const read = readStreamColumns(Uint8Array.from(answer.ok as number[]));
    if (!read.ok) throw new Error(read.error);
    expect(asJson(read.value)).toEqual(expected);
  });
});
