// Symbol readers for text files: GNU ld linker maps, nm listings and JSON symbol lists.

import { normalizeAddress } from "./symbol_map.ts";
import type { SymbolEntry, SymbolMap } from "./symbol_map.ts";
import { isJsonObject } from "../base/json.ts";
import { fail, ok } from "../base/result.ts";
import type { Result } from "../base/result.ts";

const kIdentifier = /^[A-Za-z_][A-Za-z0-9_$.]*/;
const kSectionLine = /^\s*\.text\.([A-Za-z_][A-Za-z0-9_$.]*)/;
const kAddressLine = /^\s+0x([0-9a-fA-F]{6,16})\s+(\S+)(?:\s+(\S+))?/;
const kSizeToken = /^(?:0x)?[0-9a-fA-F]+$/;
const kNmLine = /^([0-9a-fA-F]{6,16})\s+[tTwW]\s+([A-Za-z_][A-Za-z0-9_$.]*)/;

/** Low 32 bits of a hex digit string (up to 16 digits). */
function hexLow32(digits: string): number {
  return parseInt(digits.slice(-8), 16) >>> 0;
}

/**
 * Whether a map token names an input object rather than a symbol: a path (with "/" or "\"), an
 * object or archive file, or an archive member in parentheses ("libc.a(memcpy.o)").
 */
export function isObjectPath(token: string): boolean {
  return token.includes("/") || token.includes("\\") || /\.(?:o|obj|a)$/.test(token) || /\([^()]*\)\s*$/.test(token);
}

/**
 * Function names from a GNU ld map. A ".text.NAME" section line leaves NAME pending; the next
 * indented "0xADDRESS [SIZE] TOKEN" line either names an input object (the pending name is stored at
 * the address) or is a symbol line (TOKEN is stored at the address).
 */
export function readLinkerMap(text: string): SymbolMap {
  const out: SymbolMap = new Map();
  let pending: string | null = null;
  for (const raw of text.split("\n")) {
    let line = raw;
    const section = kSectionLine.exec(line);
    if (section) {
      pending = section[1] as string;
      // A short section name shares its line with the address, size and object file; that rest is
      // read as the input-section line, so the function (static ones have no symbol line) is named.
      line = line.slice(section[0].length);
      if (!/^\s+0x/.test(line)) continue;
    }
    const m = kAddressLine.exec(line);
    if (!m) continue;
    const address = hexLow32(m[1] as string);
    const first = m[2] as string;
    const second = m[3]?.replace(/\r$/, "");
    // With a size column the token is the one after it; a lone token is a symbol name.
    const token = second !== undefined && second !== "" && kSizeToken.test(first) ? second : first.replace(/\r$/, "");
    if (isObjectPath(token)) {
      if (pending !== null && address > 0) out.set(normalizeAddress(address), { name: pending });
      pending = null;
      continue;
    }
    const id = kIdentifier.exec(token);
    if (!id) continue;
    if (address > 0) {
      out.set(normalizeAddress(address), { name: id[0] });
      pending = null;
    }
  }
  return out;
}

/** Text symbols (types t, T, w, W) of an nm listing; data and other symbols are ignored. */
export function readNmListing(text: string): SymbolMap {
  const out: SymbolMap = new Map();
  for (const raw of text.split("\n")) {
    const m = kNmLine.exec(raw.trim());
    if (!m) continue;
    const address = hexLow32(m[1] as string);
    if (address > 0) out.set(normalizeAddress(address), { name: m[2] as string });
  }
  return out;
}

function own(object: Record<string, unknown>, key: string): unknown {
  return Object.hasOwn(object, key) ? object[key] : undefined;
}

/** Leading hex digits of a text, after an optional "0x"; NaN when there are none. */
function parseHexText(text: string): number {
  const m = /^\s*(?:0[xX])?([0-9a-fA-F]+)/.exec(text);
  return m ? parseInt(m[1] as string, 16) : NaN;
}

function sourceOf(value: Record<string, unknown>): string | undefined {
  const source = own(value, "source");
  if (source === undefined || source === null) return undefined;
  const text = typeof source === "string" ? source : String(source);
  return text === "" ? undefined : text;
}

function entryOf(name: string, source: string | undefined): SymbolEntry {
  return source === undefined ? { name } : { name, source };
}

/**
 * A JSON symbol list: an array of {address, name|symbol, source?}, an object of address keys, or
 * either under a "symbols" member. Fails only on a JSON syntax error.
 */
export function readSymbolJson(text: string): Result<SymbolMap> {
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch (error) {
    return fail(error instanceof Error ? error.message : "invalid JSON");
  }
  const out: SymbolMap = new Map();
  if (typeof root !== "object" || root === null) return ok(out);
  const list = Array.isArray(root)
    ? root
    : Object.hasOwn(root, "symbols")
      ? own(root as Record<string, unknown>, "symbols")
      : root;
  if (Array.isArray(list)) {
    for (const element of list) {
      if (!isJsonObject(element)) continue;
      const rawAddress = own(element, "address");
      const address = typeof rawAddress === "string" ? parseHexText(rawAddress) : rawAddress;
      const rawName = own(element, "name") ?? own(element, "symbol");
      if (typeof address !== "number" || !Number.isFinite(address)) continue;
      if (typeof rawName !== "string" && typeof rawName !== "number") continue;
      out.set(normalizeAddress(address), entryOf(String(rawName), sourceOf(element)));
    }
  } else if (isJsonObject(list)) {
    for (const [key, value] of Object.entries(list)) {
      const hex = /^0[xX]([0-9a-fA-F]+)/.exec(key);
      const dec = hex ? null : /^\d+/.exec(key);
      if (!hex && !dec) continue;
      const address = hex ? parseInt(hex[1] as string, 16) : parseInt((dec as RegExpExecArray)[0], 10);
      if (typeof value === "string") {
        out.set(normalizeAddress(address), { name: value });
      } else if (isJsonObject(value) && Object.hasOwn(value, "name")) {
        out.set(normalizeAddress(address), entryOf(String(own(value, "name")), sourceOf(value)));
      }
    }
  }
  return ok(out);
}
