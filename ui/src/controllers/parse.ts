// Decoding of dumps and streams: through the back end inside the desktop shell, by the page's own
// decoders in a browser. Dumps come from the back end as columns: a maximum-size dump's JSON answer
// is some 20 MB of text to parse on the main thread, its columns about 4.5 MB to view in place.

import type { ActionContext } from "../core/actions.ts";
import { callCommand } from "../bridge/commands.ts";
import type { DecodedStream, ParsedDump } from "../model/formats/records.ts";
import { readDumpColumns } from "../model/formats/prof_bin/columns.ts";
import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { decodeStreamFallback } from "../model/formats/prof_stream/decoder.ts";

export async function parseDump(ctx: ActionContext, bytes: Uint8Array, salvage: boolean): Promise<ParsedDump> {
  const result = ctx.services.bridge.isDesktopShell
    ? readDumpColumns(await callCommand(ctx.services.bridge, "parse_dump_columns", { bytes, salvage }))
    : parseDumpFallback(bytes, salvage);
  if (!result.ok) throw result.error;
  return result.value;
}

export async function parseStream(ctx: ActionContext, bytes: Uint8Array, verifyCrc: boolean): Promise<DecodedStream> {
  if (ctx.services.bridge.isDesktopShell) {
    return callCommand(ctx.services.bridge, "parse_stream_bytes", { bytes, verifyCrc });
  }
  return decodeStreamFallback(bytes, verifyCrc);
}
