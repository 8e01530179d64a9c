#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/platform.h"
#include "base/result.h"

namespace celqor {

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view detail);

// Reads the named arguments of one call, strictly typed, in the order the handler asks for them.
// The first argument that is missing or does not fit its type is remembered; every later read is
// skipped and answers a default, and refusal() answers that first argument's text. Unsigned
// integers refuse negatives, fractions and values out of range; booleans are only true/false.
// Optional arguments accept null or an absent key. A byte-buffer part of the request stands for the
// member of its key whose value is the array of its bytes, whichever reader asks for it.
class ArgReader {
 public:
  explicit ArgReader(const CallContext& call);
  ~ArgReader();
  ArgReader(const ArgReader&) = delete;
  ArgReader& operator=(const ArgReader&) = delete;

  bool boolean(std::string_view key);
  uint16_t u16(std::string_view key);
  uint32_t u32(std::string_view key);
  uint64_t u64(std::string_view key);
  std::string string(std::string_view key);
  std::optional<std::string> optional_string(std::string_view key);
  // A byte buffer: a part of the request carried as bytes, else a JSON array of integers 0..255.
  std::vector<uint8_t> bytes(std::string_view key);
  std::vector<uint64_t> u64_array(std::string_view key);
  // Any JSON value, answered as compact JSON text; "null" when null.
  std::string json(std::string_view key);
  // Like json(), but an absent key or null answers nullopt.
  std::optional<std::string> optional_json(std::string_view key);
  // A progress channel argument ({"$channel": label}), opened through the call's platform.
  std::shared_ptr<ProgressSink> channel(std::string_view key);

  bool ok() const { return !failure_.has_value(); }
  // The refusal text of the first failed argument. Only valid when !ok().
  Error refusal() const { return Error{*failure_}; }

 private:
  struct Doc;
  void fail(std::string_view key, std::string_view detail);
  const std::vector<uint8_t>* part_of(std::string_view key) const;
  // `value` points at a simdjson on-demand value (kept out of this header).
  bool find(std::string_view key, bool optional, void* value, const std::vector<uint8_t>** part);
  uint64_t unsigned_arg(std::string_view key, uint64_t max, std::string_view type_name);
  std::optional<std::string> string_arg(std::string_view key, bool optional);
  std::optional<std::string> json_arg(std::string_view key, bool optional);

  const CallContext& call_;
  std::unique_ptr<Doc> doc_;
  std::optional<std::string> failure_;
};

}  // namespace celqor
