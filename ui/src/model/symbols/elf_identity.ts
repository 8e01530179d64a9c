// The identity of a loaded ELF file (whole-file CRC-32 and SHA-256) and the build check that
// compares it with the ELF checksum a capture carries in its extended metadata.

import { crc32 } from "../formats/crc32.ts";
import { hex8 } from "../formats/prof_bin/reader.ts";
import type { ParsedDump } from "../formats/records.ts";

export interface ElfIdentity {
  /** The file's name as the user chose it. */
  name: string;
  /** CRC-32 of the whole file, unsigned. */
  checksum: number;
  /** SHA-256 of the whole file as 64 lower-case hex digits; null without a digest service. */
  sha256: string | null;
  /** The back end's image handle; absent for an identity restored from the cache or a workspace. */
  dwarfHandle?: number;
  hasDwarf?: boolean;
  /** Stored and cached, never shown. */
  architecture?: string;
}

export type BuildState = "match" | "mismatch" | "unavailable";

export interface BuildVerification {
  state: BuildState;
  label: string;
  detail: string;
}

export const kUnavailableLabel = "ELF Verification Unavailable";

export function elfFileChecksum(bytes: Uint8Array): number {
  return crc32(bytes) >>> 0;
}

/** Lower-case hex of a digest. */
export function digestHex(digest: ArrayBuffer | Uint8Array): string {
  const bytes = digest instanceof Uint8Array ? digest : new Uint8Array(digest);
  let out = "";
  for (const b of bytes) out += b.toString(16).padStart(2, "0");
  return out;
}

function unavailable(detail: string): BuildVerification {
  return { state: "unavailable", label: kUnavailableLabel, detail };
}

/** Whether a snapshot and an ELF identity belong to one firmware build, as far as can be told. */
export function verifyElfBuild(
  snapshot: ParsedDump | null | undefined,
  identity: ElfIdentity | null | undefined,
  simulator: boolean,
): BuildVerification {
  if (simulator) return unavailable("Simulator data cannot verify a firmware build.");
  if (!snapshot) return unavailable("Load or capture a PROF-BIN snapshot first.");
  if (!identity) return unavailable("Load an ELF file; MAP/SYM/JSON symbols do not identify a build.");
  const capture = snapshot.header.extMetadata?.elfChecksum ?? 0;
  if (capture >>> 0 === 0) return unavailable("Capture has no populated ELF checksum in extended metadata.");
  const match = capture >>> 0 === identity.checksum >>> 0;
  const verdict = match ? "Build checksums match." : "Symbols may belong to a different firmware build.";
  return {
    state: match ? "match" : "mismatch",
    label: match ? "ELF Verified Match" : "ELF Build Mismatch",
    detail: `${identity.name}: whole-file CRC-32 ${hex8(identity.checksum)}; capture ${hex8(capture)}. ${verdict}`,
  };
}
