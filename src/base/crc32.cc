#include "base/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace celqor {

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes) {
  uLong value = crc;
  const uint8_t* data = bytes.data();
  size_t left = bytes.size();
  // zlib takes a uInt length; feed buffers above 4 GiB in pieces.
  while (left > 0) {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
    value = ::crc32(value, data, chunk);
    data += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(value);
}

uint32_t crc32(std::span<const uint8_t> bytes) { return crc32_update(0, bytes); }

}  // namespace celqor
