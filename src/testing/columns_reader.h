/*
 * Parses a columnar answer in one forward pass: header, descriptors, string offsets, string bytes,
 * and then each column against what that pass established. Strings are copied out, but column
 * bytes stay views into the input, which must outlive the ColumnsView. column_values relies on the
 * checks made by read_columns and repeats none of them.
 */
#pragma once

// A bounds-checked reader of columnar answers (layout in base/columns.h), for tests and fuzzers:
// the product's reader is the page's.

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/columns.h"
#include "base/result.h"

namespace celqor::testing {

struct ColumnView {
  ColumnType type = ColumnType::kU8;
  uint32_t count = 0;
  std::span<const uint8_t> bytes;  // count elements, little-endian
};

struct ColumnsView {
  std::string schema;
  std::vector<std::string> strings;
  std::map<std::string, ColumnView> columns;
};

// Zero means an unknown type. read_columns casts a raw byte to the enum and depends on that zero
// to refuse it.
inline size_t column_width(ColumnType type) {
  switch (type) {
    case ColumnType::kU8:
      return 1;
    case ColumnType::kU16:
      return 2;
    case ColumnType::kU32:
    case ColumnType::kI32:
    case ColumnType::kString:
      return 4;
    case ColumnType::kU64:
    case ColumnType::kI64:
    case ColumnType::kF64:
      return 8;
  }
  return 0;
}

// Checks every rule of the layout; the error says which one failed.
inline Result<ColumnsView> read_columns(std::span<const uint8_t> data) {
  ByteReader r(data);
  const auto magic = r.bytes(4);
  const uint16_t version = r.u16();
  const uint16_t columns = r.u16();
  const auto schema = r.bytes(4);
  const uint32_t strings = r.u32();
  // The reader's state is tested first, so memcmp is not reached when the header was cut short.
  if (!r.ok() || std::memcmp(magic.data(), "CQCL", 4) != 0) return make_error("not columns");
  if (version != kColumnsLayoutVersion) return make_error("layout version");
  if (data.size() % 8 != 0) return make_error("length not a multiple of 8");
  ColumnsView out;
  out.schema.assign(schema.begin(), schema.end());
  struct Descriptor {
    uint32_t name, count, offset;
    uint8_t type;
  };
  std::vector<Descriptor> descriptors;
  // A descriptor takes 16 bytes: name 4, type 1, padding 3, count 4, offset 4.
  for (uint16_t c = 0; c < columns; ++c) {
    Descriptor d{};
    d.name = r.u32();
    d.type = r.u8();
    r.skip(3);
    d.count = r.u32();
    d.offset = r.u32();
    descriptors.push_back(d);
  }
  // The table has one entry more than there are strings. With 3 strings it needs 16 bytes: 15 / 4
  // = 3 is refused, 16 / 4 = 4 passes. Testing before the allocation keeps a huge count from
  // reserving memory.
  if (!r.ok() || r.remaining() / 4 <= strings) return make_error("string table out of bounds");
  std::vector<uint32_t> offsets(size_t{strings} + 1);
  for (uint32_t& o : offsets) o = r.u32();
  if (offsets.front() != 0) return make_error("first string offset");
  // Offsets that start at 0 and do not decrease keep every string inside the text, whose length is
  // the last offset. Equal neighbours are an empty string.
  for (size_t i = 1; i < offsets.size(); ++i) {
    if (offsets[i] < offsets[i - 1]) return make_error("string offsets decrease");
  }
  const auto text = r.bytes(offsets.back());
  if (!r.ok()) return make_error("string bytes out of bounds");
  for (size_t i = 0; i < strings; ++i) {
    out.strings.emplace_back(reinterpret_cast<const char*>(text.data()) + offsets[i],
                             offsets[i + 1] - offsets[i]);
  }
  for (const Descriptor& d : descriptors) {
    const auto type = static_cast<ColumnType>(d.type);
    const size_t width = column_width(type);
    if (width == 0) return make_error("column type");
    if (d.name >= strings) return make_error("column name index");
    if (d.offset % 8 != 0) return make_error("column not aligned");
    // The cursor now stands after the string bytes, so a column may not overlap anything read so
    // far.
    if (d.offset < r.offset() || !in_bounds(data.size(), d.offset, size_t{d.count} * width)) {
      return make_error("column out of bounds");
    }
    ColumnView view{type, d.count, data.subspan(d.offset, size_t{d.count} * width)};
    if (!out.columns.emplace(out.strings[d.name], view).second) return make_error("name repeats");
    if (type == ColumnType::kString) {
      for (uint32_t i = 0; i < d.count; ++i) {
        // The load needs no check of its own, since the view holds exactly count * 4 bytes.
        if (*load_at<uint32_t>(view.bytes, size_t{i} * 4) >= strings) {
          return make_error("string index");
        }
      }
    }
  }
  return out;
}

// The elements of a column as T, whose width must be the column's.
template <class T>
std::vector<T> column_values(const ColumnView& column) {
  std::vector<T> out(column.count);
  for (uint32_t i = 0; i < column.count; ++i) {
    uint64_t bits = 0;
    for (size_t b = 0; b < sizeof(T); ++b) {
      // Assembled by shifts, so the result does not depend on the host's byte order: bytes 34 12
      // give 0x1234.
      bits |= uint64_t{column.bytes[size_t{i} * sizeof(T) + b]} << (8 * b);
    }
    // A bit cast keeps the pattern of a double. Narrower integers are converted instead, so
    // 0xFFFFFFFF becomes -1 as int32_t.
    if constexpr (sizeof(T) == 8) {
      out[i] = std::bit_cast<T>(bits);
    } else {
      out[i] = static_cast<T>(bits);
    }
  }
  return out;
}

}  // namespace celqor::testing
