#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace celqor {

// Byte sizes of a PROF-BIN packet's parts. A packet is: the fixed header of its version, the
// extended metadata block (version 5 with flag bit 0 set), the records, the CRC-32 trailer.
struct ProfBinLayout {
  size_t header;
  size_t record;
};

inline constexpr size_t kProfBinExtendedBlockSize = 96;
inline constexpr size_t kProfBinTrailerSize = 4;

// The layout of format versions 2 to 5; nullopt for any other version.
constexpr std::optional<ProfBinLayout> prof_bin_layout(uint16_t version) {
  switch (version) {
    case 2:
      return ProfBinLayout{16, 24};
    case 3:
      return ProfBinLayout{24, 24};
    case 4:
      return ProfBinLayout{28, 24};
    case 5:
      return ProfBinLayout{32, 48};
    default:
      return std::nullopt;
  }
}

}  // namespace celqor
