#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace celqor {

enum class Endian { kLittle, kBig };

// True when [offset, offset + length) lies inside a buffer of `size` bytes (overflow-safe).
constexpr bool in_bounds(size_t size, size_t offset, size_t length) {
  return offset <= size && length <= size - offset;
}

namespace detail {
template <class T>
T load(const uint8_t* p, Endian endian) {
  T value = 0;
  if (endian == Endian::kLittle) {
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(p[i]) << (8 * i);
  } else {
    for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | p[i]);
  }
  return value;
}
}  // namespace detail

// Reads an unsigned integer at `offset`; nullopt when it does not fit inside `data`.
template <class T>
std::optional<T> load_at(std::span<const uint8_t> data, size_t offset,
                         Endian endian = Endian::kLittle) {
  if (!in_bounds(data.size(), offset, sizeof(T))) return std::nullopt;
  return detail::load<T>(data.data() + offset, endian);
}

// A bounds-checked cursor over a byte buffer with a sticky error: once a read would pass the end,
// the cursor stays failed, every later read answers 0 (or an empty span), and ok() is false. A
// header can therefore be read in straight lines and checked once.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data, size_t offset = 0,
                      Endian endian = Endian::kLittle)
      : data_(data), offset_(offset), failed_(offset > data.size()), endian_(endian) {}

  uint8_t u8() { return read<uint8_t>(); }
  uint16_t u16() { return read<uint16_t>(); }
  uint32_t u32() { return read<uint32_t>(); }
  uint64_t u64() { return read<uint64_t>(); }

  // The next n bytes; empty (and the cursor failed) when fewer remain.
  std::span<const uint8_t> bytes(size_t n) {
    if (failed_ || !in_bounds(data_.size(), offset_, n)) return fail_span();
    auto out = data_.subspan(offset_, n);
    offset_ += n;
    return out;
  }

  void skip(size_t n) { (void)bytes(n); }
  void seek(size_t offset) {
    if (offset > data_.size())
      failed_ = true;
    else
      offset_ = offset;
  }

  bool ok() const { return !failed_; }
  size_t offset() const { return offset_; }
  size_t remaining() const { return failed_ ? 0 : data_.size() - offset_; }
  std::span<const uint8_t> data() const { return data_; }
  Endian endian() const { return endian_; }
  void set_endian(Endian endian) { endian_ = endian; }

 private:
  template <class T>
  T read() {
    if (failed_ || !in_bounds(data_.size(), offset_, sizeof(T))) {
      failed_ = true;
      return 0;
    }
    T value = detail::load<T>(data_.data() + offset_, endian_);
    offset_ += sizeof(T);
    return value;
  }
  std::span<const uint8_t> fail_span() {
    failed_ = true;
    return {};
  }

  std::span<const uint8_t> data_;
  size_t offset_ = 0;
  bool failed_ = false;
  Endian endian_ = Endian::kLittle;
};

}  // namespace celqor
