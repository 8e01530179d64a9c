// Decoding of dumps and streams: through the back end inside the desktop shell, by the page's own
// decoders in a browser.

import type { ActionContext } from "../core/actions.ts";
import { callCommand } from "../bridge/commands.ts";
import type { DecodedStream, ParsedDump } from "../model/formats/records.ts";
import { parseDumpFallback } from "../model/formats/prof_bin/reader.ts";
import { decodeStreamFallback } from "../model/formats/prof_stream/decoder.ts";

export async function parseDump(ctx: ActionContext, bytes: Uint8Array, salvage: boolean): Promise<ParsedDump> {
  if (ctx.services.bridge.isDesktopShell)
    return callCommand(ctx.services.bridge, "parse_dump_bytes", { bytes, salvage });
  const result = parseDumpFallback(bytes, salvage);
  if (!result.ok) throw result.error;
  return result.value;
}

export async function parseStream(ctx: ActionContext, bytes: Uint8Array, verifyCrc: boolean): Promise<DecodedStream> {
  if (ctx.services.bridge.isDesktopShell) {
    return callCommand(ctx.services.bridge, "parse_stream_bytes", { bytes, verifyCrc });
  }
  return decodeStreamFallback(bytes, verifyCrc);
}
