/*
 * Computes CRC-32 over whole buffers through zlib, and over ranges of one buffer from stored
 * prefix values. A range query takes the prefix at both ends, each with its own cursor, then
 * shifts one and XORs the two. Queries update checkpoints, cursors and operator slots without a
 * lock, so threads sharing an object must serialise them.
 */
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

RangeCrc32::RangeCrc32(std::span<const uint8_t> bytes) : bytes_(bytes), checkpoints_{0} {}

uint32_t RangeCrc32::prefix(size_t at, Cursor& cursor) {
  // Continues from the cursor only when that reads fewer bytes than the checkpoint would: going
  // from 67 to 70 reads 3 bytes instead of 70 % 64 = 6.
  if (at >= cursor.at && at - cursor.at < at % kStride) {
    cursor.prefix = crc32_update(cursor.prefix, bytes_.subspan(cursor.at, at - cursor.at));
    cursor.at = at;
    return cursor.prefix;
  }
  const size_t block = at / kStride;
  while (checkpoints_.size() <= block) {
    const size_t start = (checkpoints_.size() - 1) * kStride;
    checkpoints_.push_back(crc32_update(checkpoints_.back(), bytes_.subspan(start, kStride)));
  }
  cursor.at = at;
  cursor.prefix = crc32_update(checkpoints_[block], bytes_.subspan(block * kStride, at % kStride));
  return cursor.prefix;
}

uint32_t RangeCrc32::shift(uint32_t crc, size_t length) {
  Operator& slot = operators_[(length / 8) % operators_.size()];
  // Lengths 8 to 15 share slot 1, so the stored length must match too. Length 0 equals a fresh
  // slot's default, and only the set flag shows that no operator was made yet.
  if (!slot.set || slot.length != length) {
    slot = {length, static_cast<uint32_t>(crc32_combine_gen(static_cast<z_off_t>(length))), true};
  }
  return static_cast<uint32_t>(crc32_combine_op(crc, 0, slot.op));
}

uint32_t RangeCrc32::crc(size_t begin, size_t end) {
  return prefix(end, end_) ^ shift(prefix(begin, begin_), end - begin);
}

}  // namespace celqor
