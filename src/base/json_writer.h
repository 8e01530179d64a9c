#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace celqor {

// A small streaming JSON writer. Keys come out in the order they are written (records therefore
// keep their declaration order); strings are always emitted as valid UTF-8 (invalid input bytes
// become U+FFFD); non-finite doubles are written as null. Compact by default; kIndented writes
// two-space indentation for files a person may read.
class JsonWriter {
 public:
  enum class Style { kCompact, kIndented };

  explicit JsonWriter(Style style = Style::kCompact) : style_(style) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& null();
  JsonWriter& boolean(bool value);
  JsonWriter& uint(uint64_t value);
  JsonWriter& sint(int64_t value);
  JsonWriter& number(double value);
  JsonWriter& string(std::string_view value);
  // A byte buffer as an array of integers 0..255.
  JsonWriter& bytes(std::span<const uint8_t> value);
  // Already-serialised JSON, inserted as one value.
  JsonWriter& raw(std::string_view json);

  // Reserve room for at least n more characters.
  void reserve(size_t n) { out_.reserve(out_.size() + n); }
  const std::string& str() const& { return out_; }
  std::string take() && { return std::move(out_); }

 private:
  void before_value();
  JsonWriter& close(char bracket);
  void newline_indent();

  std::string out_;
  Style style_;
  // One entry per open container: true once it holds a member.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// JSON text of one string value (quoted and escaped).
std::string json_quote(std::string_view value);

}  // namespace celqor
