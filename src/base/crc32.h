#pragma once

#include <cstdint>
#include <span>

namespace celqor {

// CRC-32 (IEEE 802.3, reflected), identical to zlib's crc32(0, data, size).
uint32_t crc32(std::span<const uint8_t> bytes);

// Continues a running CRC-32: crc32_update(crc32(a), b) == crc32(a ++ b).
uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace celqor
