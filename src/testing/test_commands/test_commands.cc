/*
 * Registers three commands that exercise byte transfer, a worker that never finishes and ordered
 * progress messages. Handlers that take arguments read them all through ArgReader first, then
 * return its refusal if one was bad, before using a value.
 */
#include "test_commands/test_commands.h"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_args.h"
#include "base/json_writer.h"

namespace celqor::testing {

void register_test_commands(CommandTable& table) {
  table.add("test_echo_bytes", RunMode::kMain, [](CallContext& call) -> Answer {
    ArgReader args(call);
    std::vector<uint8_t> bytes = args.bytes("bytes");
    if (!args.ok()) return args.refusal();
    return Payload::byte_array(std::move(bytes));
  });
  table.add("test_block", RunMode::kTask, [](CallContext&) -> Answer {
    // There is no way out of this loop, so the command never answers.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  });
  table.add("test_channel_burst", RunMode::kTask, [](CallContext& call) -> Answer {
    ArgReader args(call);
    const uint32_t count = args.u32("count");
    std::shared_ptr<ProgressSink> progress = args.channel("progress");
    if (!args.ok()) return args.refusal();
    // One thread posts in index order; a count of 0 posts nothing and still answers null.
    for (uint32_t i = 0; i < count; ++i) {
      JsonWriter message;
      message.begin_object().key("index").uint(i).end_object();
      progress->post(std::move(message).take());
    }
    return null_answer();
  });
}

}  // namespace celqor::testing
