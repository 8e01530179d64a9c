/*
 * Checks the full command table through the dispatcher: which names it accepts, how bad arguments
 * are refused and the exact text of an answer. The fixture builds the table over a fresh AppState
 * for each test. The dispatch helper turns each outcome into a string, so the tests compare whole
 * texts.
 */
#include "lib/command_table.h"

#include <gtest/gtest.h>

#include <string>

#include "dispatch/dispatcher.h"
#include "lib/app_state.h"
#include "testing/command_driver.h"

namespace celqor {
namespace {

using testing::dispatch;

// The table of every command, driven through the real dispatcher.
class RealTable : public ::testing::Test {
 protected:
  std::string call(const std::string& name, const std::string& args) {
    return dispatch(table_, pool_, name, Request::json(args));
  }
  AppState state_;
  // Declared after state_, which its initializer reads, and before pool_, so the pool is destroyed
  // first, while the specs its tasks point at still exist.
  CommandTable table_ = build_command_table(state_);
  WorkerPool pool_;
};

TEST_F(RealTable, NamesMatchExactly) {
  // One wrong case, one missing letter, one trailing space and an empty name: lookup neither
  // folds, trims nor completes a name.
  for (const char* name : {"Parse_stream_bytes", "parse_stream_byte", "parse_stream_bytes ", ""}) {
    EXPECT_EQ(call(name, "{}"), "declined") << name;
  }
  EXPECT_EQ(command_not_found_text("Parse_stream_bytes"), "Command Parse_stream_bytes not found");
}

TEST_F(RealTable, RefusalsNameTheArgumentTheCommandAndTheDetail) {
  struct Case {
    const char* args;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"verifyCrc": true})",
       "error: invalid args `bytes` for command `parse_stream_bytes`: command parse_stream_bytes "
       "missing required key bytes"},
      {R"({"bytes": [256], "verifyCrc": true})",
       "error: invalid args `bytes` for command `parse_stream_bytes`: invalid value: integer "
       "`256`, "
       "expected u8"},
      {R"({"bytes": [], "verifyCrc": "yes"})",
       "error: invalid args `verifyCrc` for command `parse_stream_bytes`: invalid type: string "
       "\"yes\", expected a boolean"},
  };
  for (const Case& c : cases) EXPECT_EQ(call("parse_stream_bytes", c.args), c.expected);
  EXPECT_EQ(dispatch(table_, pool_, "parse_stream_bytes", Request::raw("abc")),
            "error: invalid args `bytes` for command `parse_stream_bytes`: command "
            "parse_stream_bytes expected a value for key bytes but the IPC call used a bytes "
            "payload");
}

TEST_F(RealTable, AnswersAreCompactJson) {
  // The unknown key extra is ignored, not refused, and empty input still yields a full set of zero
  // counters.
  EXPECT_EQ(call("parse_stream_bytes", R"({"bytes": [], "verifyCrc": false, "extra": 1})"),
            R"(ok: {"events":[],"stats":{"framesReceived":0,"framesValid":0,"framesCrcError":0,)"
            R"("droppedFrames":0,"corruptBytesSkipped":0}})");
}

}  // namespace
}  // namespace celqor
