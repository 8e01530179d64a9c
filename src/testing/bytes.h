#pragma once

// Byte builders for tests, benchmarks and fuzzer seeds: integers written in a chosen byte order,
// chained into dumps, streams, packets and ELF-like images.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace celqor::testing {

using Bytes = std::vector<uint8_t>;

// Appends `value` as `width` bytes, least significant first unless `little` is false; bytes past
// the eighth are zero.
inline void put_int(Bytes& out, uint64_t value, int width, bool little = true) {
  for (int i = 0; i < width; ++i) {
    const int shift = little ? 8 * i : 8 * (width - 1 - i);
    out.push_back(shift < 64 ? static_cast<uint8_t>(value >> shift) : 0);
  }
}

inline Bytes le16(uint16_t value) {
  Bytes out;
  put_int(out, value, 2);
  return out;
}
inline Bytes le32(uint32_t value) {
  Bytes out;
  put_int(out, value, 4);
  return out;
}
inline Bytes le64(uint64_t value) {
  Bytes out;
  put_int(out, value, 8);
  return out;
}

inline Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The bytes of `parts`, one after another.
inline Bytes concat(std::initializer_list<std::span<const uint8_t>> parts) {
  Bytes out;
  for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A chainable little-endian writer. Format builders derive from it (CRTP) so that the chain keeps
// their own steps: `DumpBuilder().header(5, 1).u32(7).trailer()`.
template <class Self>
class LittleEndianWriter {
 public:
  Bytes bytes;

  Self& raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return self();
  }
  Self& append(std::span<const uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return self();
  }
  Self& text(std::string_view t) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    return self();
  }
  Self& zeros(size_t n) {
    bytes.resize(bytes.size() + n, 0);
    return self();
  }
  Self& u8(uint8_t v) { return raw({v}); }
  Self& u16(uint16_t v) { return integer(v, 2); }
  Self& u32(uint32_t v) { return integer(v, 4); }
  Self& u64(uint64_t v) { return integer(v, 8); }
  Self& integer(uint64_t v, int width) {
    put_int(bytes, v, width);
    return self();
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// The plain writer, for buffers without format steps of their own.
class ByteWriter : public LittleEndianWriter<ByteWriter> {};

}  // namespace celqor::testing
