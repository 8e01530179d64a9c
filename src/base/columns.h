#pragma once

// Columnar answers: a binary form of a command's decoded data for the page, which reads it without
// parsing text (ui/src/model/base/columns.ts). The same data keeps its JSON answer for every other
// caller; a columnar answer is an explicit, separate command.
//
// Layout (every integer little-endian; offsets in bytes from the start of the answer):
//
//   offset       size      field
//   0            4         magic "CQCL"
//   4            2         layout version, 1; a reader refuses any other value
//   6            2         column count C
//   8            4         schema: four ASCII bytes naming what the columns hold ("STRM": a decoded
//                          event stream); a reader refuses a schema it does not expect
//   12           4         string count S
//   16           16 x C    column descriptors, each:
//                            u32 name: index of the column's name in the string table
//                            u8  element type (ColumnType), u8 0, u16 0
//                            u32 element count
//                            u32 offset of the first element: a multiple of 8
//   16 + 16C     4 x (S+1) string table offsets into the string bytes: the first 0, never
//                          decreasing, the last the length of the string bytes
//   ...                    string bytes (UTF-8, string i is [offset i, offset i+1)), zero padding
//   to
//                          a multiple of 8
//   ...                    the columns' elements, in descriptor order, each column starting at a
//                          multiple of 8 and followed by zero padding to the next one; the answer
//                          ends after the last padding, so its length is a multiple of 8.
//
// Alignment to 8 lets a reader view each column in place as a typed array. Column names are unique
// within an answer. A string column holds u32 indices into the string table; equal texts share one
// entry. A scalar is a column of one element.
//
// Versioning: the layout version changes only when this layout does. A schema grows by adding
// columns: readers ignore the columns they do not know and refuse an answer that lacks a column
// they need or holds it with another element type. Offsets are 32 bits: an answer stays below 4
// GiB.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace celqor {

enum class ColumnType : uint8_t {
  kU8 = 1,
  kU16 = 2,
  kU32 = 3,
  kU64 = 4,
  kI32 = 5,
  kI64 = 6,
  kF64 = 7,
  kString = 8,  // u32 indices into the string table
};

inline constexpr uint16_t kColumnsLayoutVersion = 1;
inline constexpr size_t kColumnsHeaderSize = 16;
inline constexpr size_t kColumnDescriptorSize = 16;

// Collects columns and strings, then writes the answer once.
class ColumnsWriter {
 public:
  // `schema` is four ASCII characters.
  explicit ColumnsWriter(std::string_view schema);

  // The index of `text` in the string table, adding it on first use.
  uint32_t intern(std::string_view text);

  // Adds a column of the elements given (copied). A name must not repeat.
  void add(std::string_view name, std::span<const uint8_t> values);
  void add(std::string_view name, std::span<const uint16_t> values);
  void add(std::string_view name, std::span<const uint32_t> values);
  void add(std::string_view name, std::span<const uint64_t> values);
  void add(std::string_view name, std::span<const int32_t> values);
  void add(std::string_view name, std::span<const int64_t> values);
  void add(std::string_view name, std::span<const double> values);
  // A u32 column of one element (a header field, a counter), or of none when `present` is false (a
  // field of an optional block the input lacks).
  void add_scalar(std::string_view name, uint32_t value, bool present = true);
  // A string column: indices answered by intern().
  void add_strings(std::string_view name, std::span<const uint32_t> indices);

  // The answer; an error when it would reach 4 GiB or a column name repeats.
  Result<std::vector<uint8_t>> finish() &&;

 private:
  struct Column {
    uint32_t name = 0;
    ColumnType type = ColumnType::kU8;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;  // the elements, little-endian
  };
  template <class T>
  void add_column(std::string_view name, ColumnType type, std::span<const T> values);

  std::string schema_;
  std::vector<std::string> strings_;
  std::unordered_map<std::string, uint32_t> index_;
  std::vector<Column> columns_;
  bool duplicate_name_ = false;
  bool too_long_ = false;
};

}  // namespace celqor
