/*
 * Builds a columnar answer in two phases. While columns are added, each one's elements are copied
 * as little-endian bytes and its name goes into the same string table as the texts; a repeated
 * name or an oversized column only sets a flag. finish() then turns the flags into errors,
 * computes every offset, checks the total and fills one buffer front to back. Since the string
 * table lies before the elements, no offset is known until the last string and column are in.
 */
#include "base/columns.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <utility>

namespace celqor {
namespace {

constexpr size_t kAlign = 8;
// The largest value a u32 field holds. Sizes are rounded to 8, so the longest answer that passes
// is 4294967288 bytes.
constexpr uint64_t kMaxAnswer = std::numeric_limits<uint32_t>::max();

// Rounds up to the next multiple of 8: 68 becomes 72, and 72 stays 72.
constexpr uint64_t aligned(uint64_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

void put_u16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

ColumnsWriter::ColumnsWriter(std::string_view schema) : schema_(schema) {
  assert(schema.size() == 4);
  // With asserts compiled out, a schema of another length is cut or padded with spaces, so
  // finish() can copy four bytes regardless.
  schema_.resize(4, ' ');
}

uint32_t ColumnsWriter::intern(std::string_view text) {
  // The size before insertion is the position emplace_back gives the new text, so index_ and
  // strings_ must grow together. For a known text try_emplace keeps the old index.
  auto [it, added] = index_.try_emplace(std::string(text), static_cast<uint32_t>(strings_.size()));
  if (added) strings_.emplace_back(text);
  return it->second;
}

template <class T>
void ColumnsWriter::add_column(std::string_view name, ColumnType type, std::span<const T> values) {
  for (const Column& column : columns_) {
    // Compares texts through the string table, so a name that equals an ordinary interned string
    // is no repeat; only another column's name counts.
    if (strings_[column.name] == name) duplicate_name_ = true;
  }
  // Dividing the limit avoids a product that could wrap, and also ensures that the count fits its
  // u32 field. For 8-byte elements the most is 536870911.
  if (values.size() > kMaxAnswer / sizeof(T)) {
    too_long_ = true;
    return;
  }
  Column column;
  column.name = intern(name);
  column.type = type;
  column.count = static_cast<uint32_t>(values.size());
  column.bytes.resize(values.size() * sizeof(T));
  if constexpr (std::endian::native == std::endian::little) {
    // An empty span may hold a null pointer, which memcpy does not accept even for zero bytes.
    if (!values.empty()) std::memcpy(column.bytes.data(), values.data(), column.bytes.size());
  } else {
    for (size_t i = 0; i < values.size(); ++i) {
      uint64_t bits = 0;
      // The 8-byte types include double, which make_unsigned_t rejects, so their bits are taken
      // unchanged.
      if constexpr (sizeof(T) == 8) {
        bits = std::bit_cast<uint64_t>(values[i]);
      } else {
        bits = static_cast<std::make_unsigned_t<T>>(values[i]);
      }
      for (size_t b = 0; b < sizeof(T); ++b) {
        column.bytes[i * sizeof(T) + b] = static_cast<uint8_t>(bits >> (8 * b));
      }
    }
  }
  columns_.push_back(std::move(column));
}

void ColumnsWriter::add(std::string_view name, std::span<const uint8_t> values) {
  add_column(name, ColumnType::kU8, values);
}
void ColumnsWriter::add(std::string_view name, std::span<const uint16_t> values) {
  add_column(name, ColumnType::kU16, values);
}
void ColumnsWriter::add(std::string_view name, std::span<const uint32_t> values) {
  add_column(name, ColumnType::kU32, values);
}
void ColumnsWriter::add_scalar(std::string_view name, uint32_t value, bool present) {
  // The span points at the parameter itself, which is enough because add_column copies the element
  // before returning.
  add_column(name, ColumnType::kU32, std::span<const uint32_t>(&value, present ? 1 : 0));
}
void ColumnsWriter::add(std::string_view name, std::span<const uint64_t> values) {
  add_column(name, ColumnType::kU64, values);
}
void ColumnsWriter::add(std::string_view name, std::span<const int32_t> values) {
  add_column(name, ColumnType::kI32, values);
}
void ColumnsWriter::add(std::string_view name, std::span<const int64_t> values) {
  add_column(name, ColumnType::kI64, values);
}
void ColumnsWriter::add(std::string_view name, std::span<const double> values) {
  add_column(name, ColumnType::kF64, values);
}
void ColumnsWriter::add_strings(std::string_view name, std::span<const uint32_t> indices) {
  // Stored exactly like a u32 column; only the type byte tells a reader to look the values up in
  // the string table.
  add_column(name, ColumnType::kString, indices);
}

Result<std::vector<uint8_t>> ColumnsWriter::finish() && {
  if (duplicate_name_) return make_error("columnar answer: a column name repeats");
  const uint64_t columns = columns_.size();
  const uint64_t strings = strings_.size();
  uint64_t string_bytes = 0;
  for (const std::string& s : strings_) string_bytes += s.size();
  const uint64_t table = kColumnsHeaderSize + kColumnDescriptorSize * columns;
  // There is one more offset than strings, so that the last string has an end too. Two columns and
  // three strings of 4 bytes in total give 48 + 16 + 4 = 68, so the first column starts at 72.
  uint64_t size = aligned(table + 4 * (strings + 1) + string_bytes);
  std::vector<uint64_t> offsets;
  offsets.reserve(columns_.size());
  for (const Column& column : columns_) {
    offsets.push_back(size);
    size = aligned(size + column.bytes.size());
  }
  // Checked before the buffer is allocated and before any count or offset is narrowed; the casts
  // below rely on it.
  if (too_long_ || columns > std::numeric_limits<uint16_t>::max() || size > kMaxAnswer) {
    return make_error("columnar answer: too large (4 GiB or more)");
  }

  // The zero fill supplies the reserved descriptor bytes and all padding, which nothing below
  // writes.
  std::vector<uint8_t> out(size, 0);
  std::memcpy(out.data(), "CQCL", 4);
  put_u16(out, 4, kColumnsLayoutVersion);
  put_u16(out, 6, static_cast<uint16_t>(columns));
  std::memcpy(out.data() + 8, schema_.data(), 4);
  put_u32(out, 12, static_cast<uint32_t>(strings));
  for (size_t c = 0; c < columns_.size(); ++c) {
    const size_t at = kColumnsHeaderSize + kColumnDescriptorSize * c;
    put_u32(out, at, columns_[c].name);
    out[at + 4] = static_cast<uint8_t>(columns_[c].type);
    put_u32(out, at + 8, columns_[c].count);
    put_u32(out, at + 12, static_cast<uint32_t>(offsets[c]));
  }
  size_t at = table;
  uint32_t text_offset = 0;
  put_u32(out, at, 0);
  for (const std::string& s : strings_) {
    text_offset += static_cast<uint32_t>(s.size());
    at += 4;
    put_u32(out, at, text_offset);
  }
  // Steps over the last offset to the first string byte.
  at += 4;
  for (const std::string& s : strings_) {
    if (!s.empty()) std::memcpy(out.data() + at, s.data(), s.size());
    at += s.size();
  }
  for (size_t c = 0; c < columns_.size(); ++c) {
    const std::vector<uint8_t>& bytes = columns_[c].bytes;
    if (!bytes.empty()) std::memcpy(out.data() + offsets[c], bytes.data(), bytes.size());
  }
  return out;
}

}  // namespace celqor
