// celqor-ipc: the real dispatcher, command table and managed states driven from standard input, for
// tests and scripting without a window.
//
// Input: one JSON object per line:
//   {"cmd": NAME, "args": OBJECT}          JSON arguments ("args" may be left out)
//   {"cmd": NAME, "bodyFile": PATH}        that file's bytes as the raw body
//   "pick": PATH | null                    the file select_watch_file's dialog answers (null or
//                                          absent: the dialog is cancelled)
// An argument value {"$channel": LABEL} becomes a progress channel.
// Output: one line per request, in request order: {"ok": JSON} or {"error": TEXT}. Each message a
// channel receives is printed as {"channel": LABEL, "message": JSON} when posted (before its
// request's answer).
//
// By default each request runs once the previous one has answered, so a script of dependent lines
// ("connect", "capture", "disconnect") does what it says. With --concurrent every request is
// dispatched as soon as it is read, as the window does; answers still come in request order.

#include <fcntl.h>
#include <simdjson.h>

#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/os_error.h"
#include "base/process_setup.h"
#include "base/unique_fd.h"
#include "config/app_config.h"
#include "dispatch/dispatcher.h"
#include "lib/app_state.h"
#include "lib/command_table.h"
#include "lib/config_dir.h"

namespace celqor {
namespace {

// Serialises writes to standard output and releases answers in request order.
class Output {
 public:
  size_t reserve_slot() {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.emplace_back();
    return first_slot_ + slots_.size() - 1;
  }

  void answer(size_t slot, std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[slot - first_slot_] = std::move(line);
    while (!slots_.empty() && slots_.front()) {
      write_line(*slots_.front());
      slots_.pop_front();
      ++first_slot_;
    }
    if (slots_.empty()) drained_.notify_all();
  }

  void message(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_line(line);
  }

  void wait_drained() {
    std::unique_lock<std::mutex> lock(mutex_);
    drained_.wait(lock, [&] { return slots_.empty(); });
  }

 private:
  static void write_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  std::mutex mutex_;
  std::condition_variable drained_;
  std::deque<std::optional<std::string>> slots_;
  size_t first_slot_ = 0;
};

class ChannelSink : public ProgressSink {
 public:
  ChannelSink(Output& output, std::string label_json)
      : output_(output), label_json_(std::move(label_json)) {}
  void post(std::string json) override {
    JsonWriter line;
    line.begin_object().key("channel").raw(label_json_).key("message").raw(json).end_object();
    output_.message(std::move(line).take());
  }

 private:
  Output& output_;
  std::string label_json_;
};

class HarnessPlatform : public Platform {
 public:
  HarnessPlatform(Output& output, std::optional<std::filesystem::path> pick)
      : output_(output), pick_(std::move(pick)) {}

  Result<std::shared_ptr<ProgressSink>> open_channel(std::string_view label_json) override {
    return std::shared_ptr<ProgressSink>(
        std::make_shared<ChannelSink>(output_, std::string(label_json)));
  }
  Result<std::optional<std::filesystem::path>> pick_file(const FileFilter&) override {
    return pick_;
  }
  std::optional<std::filesystem::path> config_dir() override {
    return user_config_dir(config::kAppIdentifier);
  }

 private:
  Output& output_;
  std::optional<std::filesystem::path> pick_;
};

std::string error_line(std::string_view text) {
  JsonWriter line;
  line.begin_object().key("error").string(text).end_object();
  return std::move(line).take();
}

// A byte-array answer is written as the array of its numbers.
std::string ok_line(const Payload& payload) {
  JsonWriter line;
  line.begin_object().key("ok").raw(payload.json()).end_object();
  return std::move(line).take();
}

// The bytes of a request's body file. A directory, an unreadable file or a path holding a NUL byte
// is an error text (answered as the request's error line), never an abort of the harness.
Result<std::string> read_body_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return make_error("file name contains a NUL byte");
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return make_error(last_os_error_text());
  return read_to_end(fd.get());
}

// Turns one input line into a call; an error text when the line is not a valid request.
Result<Call> parse_request(const std::string& text, Output& output) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(text).get(root)) {
    return make_error(std::string("invalid request line: ") + simdjson::error_message(error));
  }
  if (!root.is_object()) return make_error("invalid request line: not a JSON object");
  std::string_view name;
  if (root["cmd"].get(name)) return make_error("invalid request line: \"cmd\" must be a string");

  std::optional<std::filesystem::path> pick;
  simdjson::dom::element pick_value;
  if (!root["pick"].get(pick_value) && !pick_value.is_null()) {
    std::string_view path;
    if (pick_value.get(path)) return make_error("invalid request line: \"pick\" must be a string");
    pick = std::filesystem::path(std::string(path));
  }

  Request request = Request::json("{}");
  std::string_view body_file;
  simdjson::dom::element args;
  if (!root["bodyFile"].get(body_file)) {
    auto body = read_body_file(std::string(body_file));
    if (!body)
      return make_error("cannot read bodyFile " + std::string(body_file) + ": " + body.error());
    request = Request::raw(std::move(*body));
  } else if (!root["args"].get(args)) {
    request = Request::json(simdjson::minify(args));
  }
  return Call{std::string(name), std::move(request),
              std::make_shared<HarnessPlatform>(output, std::move(pick))};
}

constexpr std::string_view kUsage =
    "usage: celqor-ipc [--concurrent]\n"
    "Reads one JSON request per line on standard input and writes one answer line per request,\n"
    "in request order. Each request runs after the previous one has answered; with --concurrent\n"
    "every request starts as soon as it is read, as in the window.\n";

int run(bool concurrent) {
  AppState state;
  const CommandTable table = build_command_table(state);
  WorkerPool pool;
  Output output;

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const size_t slot = output.reserve_slot();
    auto call = parse_request(line, output);
    if (!call) {
      output.answer(slot, error_line(call.error()));
      continue;
    }
    const std::string name = call->command;
    auto reply = [&output, slot](Answer answer) {
      output.answer(slot, answer ? ok_line(*answer) : error_line(answer.error()));
    };
    if (!command_dispatcher(table, pool, std::move(*call), reply)) {
      output.answer(slot, error_line(command_not_found_text(name)));
    }
    if (!concurrent) output.wait_drained();
  }
  output.wait_drained();
  return 0;
}

}  // namespace
}  // namespace celqor

int main(int argc, char** argv) {
  celqor::setup_process(argv);
  bool concurrent = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--concurrent") {
      concurrent = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fwrite(celqor::kUsage.data(), 1, celqor::kUsage.size(), stdout);
      return 0;
    } else {
      std::fprintf(stderr, "celqor-ipc: unknown argument '%s'\n", argv[i]);
      std::fwrite(celqor::kUsage.data(), 1, celqor::kUsage.size(), stderr);
      return 2;
    }
  }
  return celqor::run(concurrent);
}
