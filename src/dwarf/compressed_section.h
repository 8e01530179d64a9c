#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace celqor {

// The largest decompressed size a compressed section may declare (1 GiB). A section of an image of
// at most 64 MiB never needs more; a larger declaration is refused before anything is allocated.
inline constexpr uint64_t kMaxDecompressedSection = uint64_t{1} << 30;

// All compressed sections of one image together may declare at most this many decompressed bytes
// (512 MiB): eight times the largest image accepted, beyond what compressed debug data of real
// firmware reaches. A larger total is refused before anything is decompressed.
inline constexpr uint64_t kMaxDecompressedImage = uint64_t{512} << 20;

enum class Compression : uint32_t { kZlib = 1, kZstd = 2 };

// A compressed section's stream and what its header declares, read without decompressing.
struct CompressedStream {
  Compression kind = Compression::kZlib;
  std::span<const uint8_t> stream;
  uint64_t declared_size = 0;
};

// The header of a section with an ELF compression header (SHF_COMPRESSED) or of a ".zdebug_"
// section; fails as the decompressing functions below do for a bad header or a declared size above
// kMaxDecompressedSection.
Result<CompressedStream> read_elf_chdr(std::span<const uint8_t> data, bool is_64,
                                       bool little_endian);
Result<CompressedStream> read_zdebug_header(std::span<const uint8_t> data);

// Decompresses the stream into exactly its declared size (see decompress_section).
Result<std::vector<uint8_t>> decompress(const CompressedStream& compressed);

// Decompresses `input` into exactly `declared_size` bytes. Fails (never aborts) when the size is
// above kMaxDecompressedSection, the memory cannot be had, the stream is corrupt, or it does not
// produce exactly `declared_size` bytes.
Result<std::vector<uint8_t>> decompress_section(Compression kind, std::span<const uint8_t> input,
                                                uint64_t declared_size);

// A section whose data starts with an ELF compression header (SHF_COMPRESSED): Elf32_Chdr or
// Elf64_Chdr in the file's byte order, then the compressed stream.
Result<std::vector<uint8_t>> decompress_elf_chdr(std::span<const uint8_t> data, bool is_64,
                                                 bool little_endian);

// A ".zdebug_" section: "ZLIB", the uncompressed size as 8 big-endian bytes, a zlib stream.
Result<std::vector<uint8_t>> decompress_zdebug(std::span<const uint8_t> data);

}  // namespace celqor
