#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "base/result.h"

namespace celqor {

// The body of one call: a JSON object of named arguments, or the raw binary body.
struct Request {
  enum class Kind { kJson, kRaw };
  Kind kind = Kind::kJson;
  std::string body;

  static Request json(std::string text) { return {Kind::kJson, std::move(text)}; }
  static Request raw(std::string bytes) { return {Kind::kRaw, std::move(bytes)}; }
};

// One answer: the JSON text of the result, or one error text.
using Answer = Result<std::string>;

// The answer of a command that succeeds with nothing to say (JSON null).
inline Answer null_answer() { return std::string("null"); }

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

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

}  // namespace celqor
