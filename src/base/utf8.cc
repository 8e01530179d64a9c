#include "base/utf8.h"

namespace celqor {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at bytes[i], or 0 when it is invalid. `*consumed`
// receives the length of the maximal subpart to replace on failure (at least 1), following the
// Unicode "maximal subpart" rule that the WHATWG decoder implements.
size_t sequence_length(std::span<const uint8_t> bytes, size_t i, size_t* consumed) {
  const uint8_t b0 = bytes[i];
  *consumed = 1;
  if (b0 < 0x80) return 1;
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= bytes.size()) return 0;
    const uint8_t b = bytes[i + k];
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    *consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

std::string decode_utf8_lossy(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over ASCII runs.
    size_t start = i;
    while (i < bytes.size() && bytes[i] < 0x80) ++i;
    out.append(reinterpret_cast<const char*>(bytes.data() + start), i - start);
    if (i >= bytes.size()) break;
    size_t consumed = 1;
    const size_t len = sequence_length(bytes, i, &consumed);
    if (len == 0) {
      out.append(kReplacement);
      i += consumed;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
      i += len;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    size_t consumed = 1;
    const size_t len = sequence_length(bytes, i, &consumed);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace celqor
