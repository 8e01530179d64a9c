#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "base/result.h"

namespace celqor {

// One byte-buffer argument carried as bytes beside the JSON object of the other arguments.
struct BinaryPart {
  std::string key;
  std::vector<uint8_t> bytes;
};

// The body of one call: a JSON object of named arguments (with any byte-buffer arguments that
// travelled as bytes in `parts`), or the raw binary body. A part stands for the member `key` whose
// value is the JSON array of its bytes; the argument reader looks there first.
struct Request {
  enum class Kind { kJson, kRaw };
  Kind kind = Kind::kJson;
  std::string body;
  std::vector<BinaryPart> parts;

  static Request json(std::string text, std::vector<BinaryPart> parts = {}) {
    Request out;
    out.body = std::move(text);
    out.parts = std::move(parts);
    return out;
  }
  static Request raw(std::string bytes) {
    Request out;
    out.kind = Kind::kRaw;
    out.body = std::move(bytes);
    return out;
  }
};

// What a command answers on success: JSON text, or a byte buffer whose JSON form is the array of
// its bytes (integers 0..255). A transport may carry a byte buffer as bytes; wherever text is
// needed it becomes that array. Implicit from JSON text, so handlers answer text as plain strings.
class Payload {
 public:
  Payload(std::string json) : json_(std::move(json)) {}  // NOLINT: implicit by design
  Payload(const char* json) : json_(json) {}             // NOLINT: implicit by design
  static Payload byte_array(std::vector<uint8_t> bytes);

  bool is_bytes() const { return is_bytes_; }
  // The bytes of a byte-array payload (empty for JSON text).
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take_bytes() && { return std::move(bytes_); }
  // The JSON text either way: a byte array is written out as the array of its numbers.
  std::string json() const&;
  std::string json() &&;

  // The JSON text compares, joins and prints as the payload (so an answer can be checked against
  // the text it stands for). Hidden friends: found only for a Payload operand.
  friend bool operator==(const Payload& payload, std::string_view json) {
    return payload.json_equals(json);
  }
  friend std::string operator+(std::string_view prefix, const Payload& payload) {
    return std::string(prefix) + payload.json();
  }
  friend std::ostream& operator<<(std::ostream& out, const Payload& payload) {
    return payload.print(out);
  }

 private:
  Payload() = default;
  bool json_equals(std::string_view json) const;
  std::ostream& print(std::ostream& out) const;
  std::string json_;
  std::vector<uint8_t> bytes_;
  bool is_bytes_ = false;
};

// One answer: the payload of the result, or one error text.
using Answer = Result<Payload>;

// The answer of a command that succeeds with nothing to say (JSON null).
inline Answer null_answer() { return Payload("null"); }

// "main": runs inline on the thread that receives the call; "task": runs on the worker pool.
enum class RunMode { kMain, kTask };

// What a handler receives: the command's name, its request and the caller's platform services.
struct CallContext {
  std::string_view command;
  const Request& request;
  Platform& platform;
};

using CommandHandler = std::function<Answer(CallContext&)>;

struct CommandSpec {
  RunMode mode;
  CommandHandler handler;
};

// The table of commands, matched by exact name.
class CommandTable {
 public:
  // Registering a name twice is a programming error (aborts).
  void add(std::string name, RunMode mode, CommandHandler handler);
  const CommandSpec* find(std::string_view name) const;
  size_t size() const { return commands_.size(); }
  // The registered names, in byte order.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

}  // namespace celqor
