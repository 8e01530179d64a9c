#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace celqor {

// CRC-32 (IEEE 802.3, reflected), identical to zlib's crc32(0, data, size).
uint32_t crc32(std::span<const uint8_t> bytes);

// Continues a running CRC-32: crc32_update(crc32(a), b) == crc32(a ++ b).
uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes);

// CRC-32 of any number of ranges of one buffer, however much they overlap, in time that does not
// grow with a range's length. The CRC is affine, so for prefix values P(x) = crc32(bytes[0, x)):
//   crc32(bytes[a, b)) = P(b) ^ shift(P(a), b - a)
// where shift multiplies by x^(8(b-a)) modulo the polynomial (zlib's crc32_combine with an empty
// second part). P is kept at checkpoints every kStride bytes, extended lazily up to the furthest
// range asked for, so a query costs at most two CRCs of fewer than kStride bytes and one shift;
// range starts and ends that move forward a little from one query to the next (a scan) continue
// from the previous query's prefix instead. Memory: 4 bytes per kStride bytes covered so far.
class RangeCrc32 {
 public:
  static constexpr size_t kStride = 64;

  explicit RangeCrc32(std::span<const uint8_t> bytes);

  // crc32(bytes[begin, end)); requires begin <= end <= bytes.size().
  uint32_t crc(size_t begin, size_t end);

 private:
  struct Cursor {
    size_t at = 0;
    uint32_t prefix = 0;  // P(at)
  };
  uint32_t prefix(size_t at, Cursor& cursor);
  uint32_t shift(uint32_t crc, size_t length);

  std::span<const uint8_t> bytes_;
  std::vector<uint32_t> checkpoints_;  // P(i * kStride)
  Cursor begin_, end_;
  // The shift operators of recently used lengths, direct-mapped by length.
  struct Operator {
    size_t length = 0;
    uint32_t op = 0;
    bool set = false;
  };
  std::array<Operator, 64> operators_{};
};

}  // namespace celqor
