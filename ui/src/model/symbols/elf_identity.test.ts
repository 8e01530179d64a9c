import { describe, expect, it } from "vitest";

import type { ParsedDump } from "../formats/records.ts";
import { extMetadata, snapshot } from "../testing/records.ts";
import { verifyElfBuild } from "./elf_identity.ts";
import type { ElfIdentity } from "./elf_identity.ts";
import { checkStrictElf32 } from "./strict_elf32.ts";

const kStrictElfText = "ELF32 file is incomplete or unsupported";
const kNoElfSymbolsText = "ELF contains no supported function symbols";
import { elf32, elf64Header } from "./elf32_test_builder.ts";

/** A snapshot whose extended block records `elfChecksum`, or one without the block. */
const withElfChecksum = (elfChecksum: number | null): ParsedDump =>
  snapshot([], { extMetadata: elfChecksum === null ? null : extMetadata({ elfChecksum }) });

const identity: ElfIdentity = {
  name: "fw.elf",
  checksum: 0x0000abcd,
  sha256: null,
  dwarfHandle: null,
  hasDwarf: false,
  architecture: null,
};

describe("verifyElfBuild", () => {
  it.each<[string, ParsedDump | null, ElfIdentity | null, boolean, string, string, string]>([
    [
      "simulator",
      withElfChecksum(0xabcd),
      identity,
      true,
      "unavailable",
      "ELF Verification Unavailable",
      "Simulator data cannot verify a firmware build.",
    ],
    [
      "no snapshot",
      null,
      identity,
      false,
      "unavailable",
      "ELF Verification Unavailable",
      "Load or capture a PROF-BIN snapshot first.",
    ],
    [
      "no identity",
      withElfChecksum(0xabcd),
      null,
      false,
      "unavailable",
      "ELF Verification Unavailable",
      "Load an ELF file; MAP/SYM/JSON symbols do not identify a build.",
    ],
    [
      "no extended block",
      withElfChecksum(null),
      identity,
      false,
      "unavailable",
      "ELF Verification Unavailable",
      "Capture has no populated ELF checksum in extended metadata.",
    ],
    [
      "checksum 0",
      withElfChecksum(0),
      identity,
      false,
      "unavailable",
      "ELF Verification Unavailable",
      "Capture has no populated ELF checksum in extended metadata.",
    ],
    [
      "equal",
      withElfChecksum(0xabcd),
      identity,
      false,
      "match",
      "ELF Verified Match",
      "fw.elf: whole-file CRC-32 0x0000ABCD; capture 0x0000ABCD. Build checksums match.",
    ],
    [
      "different",
      withElfChecksum(0xdeadbeef),
      identity,
      false,
      "mismatch",
      "ELF Build Mismatch",
      "fw.elf: whole-file CRC-32 0x0000ABCD; capture 0xDEADBEEF. Symbols may belong to a different firmware build.",
    ],
  ])("%s", (_name, snap, id, simulator, state, label, detail) => {
    expect(verifyElfBuild(snap, id, simulator)).toEqual({ state, label, detail });
  });
});

describe("checkStrictElf32", () => {
  const good = elf32([{ name: "main", value: 0x101, size: 8 }]);

  it("answers the function symbols of a well-formed image", () => {
    expect([...checkStrictElf32(good).keys()]).toEqual([0x100]);
  });

  const withView = (edit: (v: DataView) => void): Uint8Array => {
    const copy = good.slice();
    edit(new DataView(copy.buffer));
    return copy;
  };
  const shoff = new DataView(good.buffer).getUint32(32, true);

  it.each([
    ["a 64-bit image", elf64Header(), kStrictElfText],
    ["a truncated image", good.subarray(0, good.length - 1), kStrictElfText],
    ["a symbol table past the end", withView((v) => v.setUint32(shoff + 3 * 40 + 20, 0x10000, true)), kStrictElfText],
    ["a symbol entry size below 16", withView((v) => v.setUint32(shoff + 3 * 40 + 36, 8, true)), kStrictElfText],
    ["a symbol table link out of range", withView((v) => v.setUint32(shoff + 3 * 40 + 24, 9, true)), kStrictElfText],
    ["no function symbol", elf32([{ name: "data", value: 0x100, type: 1 }]), kNoElfSymbolsText],
  ])("refuses %s", (_name, bytes, error) => {
    let thrown: unknown = null;
    try {
      checkStrictElf32(bytes);
    } catch (reason) {
      thrown = reason;
    }
    expect(thrown).toBe(error);
  });
});
