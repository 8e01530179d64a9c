#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace celqor {

// The largest decompressed size a compressed section may declare (1 GiB). A section of an image of
// at most 64 MiB never needs more; a larger declaration is refused before anything is allocated.
inline constexpr uint64_t kMaxDecompressedSection = uint64_t{1} << 30;

enum class Compression : uint32_t { kZlib = 1, kZstd = 2 };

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
