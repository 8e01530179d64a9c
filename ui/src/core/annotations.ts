// Updates of the facts kept beside the session about its values (the symbols applied to a snapshot,
// salvage mode, a stream read without CRC checks). The collections are weak, so a value that leaves
// the session is not kept alive, and weak collections cannot be copied: an update records the fact
// in them and replaces the annotations object, so that the store notifies and every reader of the
// slice sees the fact. Only these updates, run inside `setState`, change the annotations.

import type { DecodedStream, ParsedDump } from "../model/formats/records.ts";
import type { AppState, SymbolInfo } from "./state.ts";

function touched(s: AppState): AppState {
  return { ...s, annotations: { ...s.annotations } };
}

/** Records what was applied to `dump`: its ELF (null for a map, nm or JSON file) and the symbol count. */
export function withSymbolInfo(s: AppState, dump: ParsedDump, info: SymbolInfo): AppState {
  s.annotations.symbolInfo.set(dump, info);
  return touched(s);
}

/** Records that `dump` was parsed (or derived from a snapshot parsed) in salvage mode. */
export function withSalvaged(s: AppState, dump: ParsedDump): AppState {
  if (s.annotations.salvaged.has(dump)) return s;
  s.annotations.salvaged.add(dump);
  return touched(s);
}

/** Records that `stream` was decoded without checking its CRCs. */
export function withCrcUnchecked(s: AppState, stream: DecodedStream): AppState {
  if (s.annotations.crcUnchecked.has(stream)) return s;
  s.annotations.crcUnchecked.add(stream);
  return touched(s);
}
