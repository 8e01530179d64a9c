// The identity of a loaded ELF image and the check of a snapshot's recorded build against it.

import type { ParsedDump } from "../formats/records.ts";
import { hex8 } from "../formats/prof_bin/reader.ts";

export interface ElfIdentity {
  name: string;
  /** CRC-32 of the whole file. */
  checksum: number;
  /** SHA-256 of the whole file, 64 lower-case hex digits; null without a digest service. */
  sha256: string | null;
  dwarfHandle: number | null;
  /** Whether the back end found DWARF data; null where it did not read the image (a browser). */
  hasDwarf: boolean | null;
  architecture: string | null;
}

export interface BuildVerification {
  state: "match" | "mismatch" | "unavailable";
  label: string;
  detail: string;
}

function unavailable(detail: string): BuildVerification {
  return { state: "unavailable", label: "ELF Verification Unavailable", detail };
}

/** The snapshot's recorded ELF checksum against the loaded image. */
export function verifyElfBuild(
  dump: ParsedDump | null,
  identity: ElfIdentity | null,
  simulator = false,
): BuildVerification {
  if (simulator) return unavailable("Simulator data cannot verify a firmware build.");
  if (!dump) return unavailable("Load or capture a PROF-BIN snapshot first.");
  if (!identity) return unavailable("Load an ELF file; MAP/SYM/JSON symbols do not identify a build.");
  const recorded = dump.header.extMetadata?.elfChecksum ?? 0;
  if (recorded === 0) return unavailable("Capture has no populated ELF checksum in extended metadata.");
  const match = recorded >>> 0 === identity.checksum >>> 0;
  return {
    state: match ? "match" : "mismatch",
    label: match ? "ELF Verified Match" : "ELF Build Mismatch",
    detail: `${identity.name}: whole-file CRC-32 ${hex8(identity.checksum)}; capture ${hex8(recorded)}. ${
      match ? "Build checksums match." : "Symbols may belong to a different firmware build."
    }`,
  };
}
