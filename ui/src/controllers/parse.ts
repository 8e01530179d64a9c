// Decoding of dumps and streams: through the back end inside the desktop shell, by the page's own
// decoders in a browser. Dumps come from the back end as columns: a maximum-size dump's JSON answer
// is some 20 MB of text to parse on the main thread, its columns about 4.5 MB to view in place, and
// the dump keeps them as its records (model/formats/record_table.ts), whose objects are made for the
// views (makeRecords). A stream's events and its timeline are read and derived in the page's worker,
// so the window keeps drawing while a large capture opens.

import type { ActionContext } from "../core/actions.ts";
import { callCommand } from "../bridge/commands.ts";
import type { ParsedDump } from "../model/formats/records.ts";
import { readDumpColumns } from "../model/formats/prof_bin/columns.ts";
import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { compactDump, heldRecords, tableOf } from "../model/formats/record_table.ts";
import type { OpenedStream, SpanNamingArgs } from "../model/jobs/stream_jobs.ts";

/** The snapshot in `bytes`, its records held as columns. */
export async function parseDump(ctx: ActionContext, bytes: Uint8Array, salvage: boolean): Promise<ParsedDump> {
  if (!ctx.services.bridge.isDesktopShell) {
    const result = parseDumpFallback(bytes, salvage);
    if (!result.ok) throw result.error;
    return compactDump(result.value);
  }
  const read = readDumpColumns(await callCommand(ctx.services.bridge, "parse_dump_columns", { bytes, salvage }));
  if (!read.ok) throw read.error;
  return read.value;
}

// Records are made in slices of this much work, each followed by a frame: a maximum-size dump's
// 65,535 records take WebKit 100 ms and more in one piece, named ones some 300 ms.
const kRecordWorkMs = 45;
// Records made between two looks at the time.
const kRecordStep = 512;

/**
 * Makes the records of `dump` before the views read them, when it holds them as columns and they
 * are not made: in slices, a frame drawn after each, each record that equals the one at its place
 * in `previous` (the snapshot shown, when its records are made) being that very object, so views
 * keep what they derived from it. The views then get it just after a frame is drawn: the page's
 * render of it and the engine's drawing of that render have a frame interval to themselves, not one
 * shared with the last slice of records.
 */
export async function makeRecords(
  ctx: ActionContext,
  dump: ParsedDump,
  previous: ParsedDump | null = null,
): Promise<void> {
  const table = tableOf(dump);
  if (table === null || !table.startMaking(previous === null ? null : heldRecords(previous))) return;
  const frame = (): Promise<void> => new Promise<void>((resolve) => ctx.services.clock.afterNextFrame(resolve));
  let sliced = false;
  for (;;) {
    const end = performance.now() + kRecordWorkMs;
    let more = table.step(kRecordStep);
    while (more && performance.now() < end) more = table.step(kRecordStep);
    if (!more) break;
    sliced = true;
    await frame();
  }
  if (sliced) await frame();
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
