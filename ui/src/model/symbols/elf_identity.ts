// The page's record of the loaded ELF file, kept with the symbols applied from it.

export interface ElfIdentity {
  /** The file's name as the user chose it. */
  name: string;
  /** CRC-32 of the whole file, unsigned 32-bit. */
  checksum: number;
  /** SHA-256 of the whole file as 64 lower-case hex digits; null without a digest service. */
  sha256: string | null;
  /** Handle of the back end's loaded image; absent in a browser or when restored from a cache. */
  dwarfHandle?: number;
  hasDwarf?: boolean;
  architecture?: string;
}
