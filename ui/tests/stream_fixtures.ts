// The stream fixtures shared with the back end (testdata/stream): each .bin with the JSON the back
// end answers for it, with and without CRC checks.
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";

import { streamEventList } from "../src/model/formats/prof_stream/columns.ts";
import type { DecodedStream } from "../src/model/formats/records.ts";
import { repo } from "./harness.ts";

const dir = path.join(repo, "testdata/stream");

/** Each fixture in each CRC mode: its bytes and its expected JSON answer. */
export const streamFixtures = readdirSync(dir)
  .filter((f) => f.endsWith(".bin"))
  .flatMap((f) =>
    (["verify", "noverify"] as const).map((mode) => ({
      name: f.slice(0, -4),
      mode,
      bytes: new Uint8Array(readFileSync(path.join(dir, f))),
      expected: JSON.parse(readFileSync(path.join(dir, `${f.slice(0, -4)}.${mode}.json`), "utf8")) as unknown,
    })),
  );

/** The stream in the JSON answer's shape. */
export const asJson = (stream: DecodedStream): unknown => ({
  events: streamEventList(stream.events),
  stats: stream.stats,
});
