// Writes the benchmark's synthetic stream to a file, for the real-window benchmark
// (tools/bench/bench-timeline.sh), so that it opens the same bytes as the browser benchmark:
//   node write_stream.mjs OUT EVENTS PER_FRAME     (bundled from this file by rolldown)

import { writeFileSync } from "node:fs";

import { generateStream } from "./stream_gen.ts";

const [out, events, perFrame] = process.argv.slice(2);
if (!out || !events || perFrame === undefined) {
  process.stderr.write("usage: write_stream OUT EVENTS PER_FRAME\n");
  process.exit(2);
}
writeFileSync(out, generateStream({ events: Number(events), perFrame: Number(perFrame) }));
