export type { SymbolEntry, SymbolIndex, SymbolLookup, SymbolMap } from "./symbol_map.ts";
export { buildSymbolIndex, kMaxSymbolOffset, normalizeAddress, resolveAddress } from "./symbol_map.ts";
export { readElf32Symbols } from "./elf32_symbols.ts";
export { isObjectPath, readLinkerMap, readNmListing, readSymbolJson } from "./text_symbols.ts";
export { parseSymbolFile } from "./parse_symbol_file.ts";
