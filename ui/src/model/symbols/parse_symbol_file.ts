// Picks the symbol reader from the content of a file.

import { decodeUtf8Lossy } from "../formats/text_decode.ts";
import { readElf32Symbols } from "./elf32_symbols.ts";
import type { SymbolMap } from "./symbol_map.ts";
import { readLinkerMap, readNmListing, readSymbolJson } from "./text_symbols.ts";

const kMapMarkers = ["Memory Configuration", "Linker script and memory map", "Archive member included"];

/** The symbols of an ELF image, JSON list, linker map or nm listing (possibly none). */
export function parseSymbolFile(input: Uint8Array | string): SymbolMap {
  let text: string;
  if (typeof input === "string") {
    text = input;
  } else {
    if (input.length >= 4 && input[0] === 0x7f && input[1] === 0x45 && input[2] === 0x4c && input[3] === 0x46) {
      return readElf32Symbols(input);
    }
    text = decodeUtf8Lossy(input);
  }
  const trimmed = text.trim();
  if (trimmed.startsWith("{") || trimmed.startsWith("[")) {
    const json = readSymbolJson(text);
    if (json.ok) return json.value;
  }
  if (kMapMarkers.some((marker) => text.includes(marker))) return readLinkerMap(text);
  const nm = readNmListing(text);
  return nm.size > 0 ? nm : readLinkerMap(text);
}
