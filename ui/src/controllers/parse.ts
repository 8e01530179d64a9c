// Decoding of dumps and streams: through the back end inside the desktop shell, by the page's own
// decoders in a browser. Dumps come from the back end as columns: a maximum-size dump's JSON answer
// is some 20 MB of text to parse on the main thread, its columns about 4.5 MB to view in place. A
// stream's events and its timeline are read and derived in the page's worker, so the window keeps
// drawing while a large capture opens.

import type { ActionContext } from "../core/actions.ts";
import { callCommand } from "../bridge/commands.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { startDumpColumns } from "../model/formats/prof_bin/columns.ts";
import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import type { OpenedStream, SpanNamingArgs } from "../model/jobs/stream_jobs.ts";

// Records built between two turns of the event loop: a maximum-size dump's 65,535 records take
// WebKit 100 ms and more in one piece, a frame's worth in slices of this size.
const kRecordSlice = 8192;

export async function parseDump(ctx: ActionContext, bytes: Uint8Array, salvage: boolean): Promise<ParsedDump> {
  if (!ctx.services.bridge.isDesktopShell) {
    const result = parseDumpFallback(bytes, salvage);
    if (!result.ok) throw result.error;
    return result.value;
  }
  const reading = startDumpColumns(await callCommand(ctx.services.bridge, "parse_dump_columns", { bytes, salvage }));
  if (!reading.ok) throw reading.error;
  const { dump, count, fill } = reading.value;
  for (let from = 0; from < count; from += kRecordSlice) {
    if (from > 0) await new Promise<void>((resolve) => ctx.services.clock.setTimeout(resolve, 0));
    fill(from, Math.min(count, from + kRecordSlice));
  }
  // A large dump goes on to the views just after a frame is drawn: the page's render of it and the
  // engine's drawing of that render then have a frame interval to themselves, not one shared with
  // the last slices of records (together over 100 ms in WebKit).
  if (count >= kRecordSlice) await new Promise<void>((resolve) => ctx.services.clock.afterNextFrame(resolve));
  return dump;
}

/**
 * The stream in `bytes` and its timeline under `naming`: decoded by the back end into its columnar
 * answer inside the desktop shell, by the page's own decoder in a browser, then read and derived in
 * the worker. `bytes` is handed over: the caller must not use it afterwards.
 */
export async function openStream(
  ctx: ActionContext,
  bytes: Uint8Array,
  verifyCrc: boolean,
  naming: SpanNamingArgs,
): Promise<OpenedStream> {
  const { bridge, worker } = ctx.services;
  if (bridge.isDesktopShell) {
    const columns = await callCommand(bridge, "parse_stream_columns", { bytes, verifyCrc });
    return worker.run("stream-open", { source: { kind: "columns", bytes: columns }, naming }, [
      columns.buffer as ArrayBuffer,
    ]);
  }
  // The file's bytes move to the worker when they fill their buffer, else they are copied.
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return worker.run(
    "stream-open",
    { source: { kind: "file", bytes, verifyCrc }, naming },
    whole ? [bytes.buffer as ArrayBuffer] : [],
  );
}
