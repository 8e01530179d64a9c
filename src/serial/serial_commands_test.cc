// The serial_ commands through the dispatcher against the fake target on a pseudo-terminal: what
// only the serial link does. The scenarios it shares with the TCP link are in link_commands_test.
#include "serial/serial_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_target/fake_target.h"
#include "link/link_exchange.h"
#include "testing/bytes.h"
#include "testing/command_driver.h"
#include "testing/page_lost_target.h"

namespace celqor {
namespace {

using namespace std::chrono_literals;
using fake::Behaviour;
using fake::FakeTarget;
using testing::Bytes;
using testing::capture_args;
using testing::command_args;
using testing::json_bytes;
using testing::page_sees_lost_target;
using testing::show;
using testing::text_bytes;

const std::string kNull = "ok:null";

std::string connect_args(const std::string& port, uint64_t baud = 115200) {
  return R"({"portName":")" + port + R"(","baudRate":)" + std::to_string(baud) + "}";
}

// A pseudo-terminal target with the default behaviour, passed on from a named object: GCC 12's flow
// analysis at -O3 takes the vectors of a `{}` temporary for uninitialized (maybe-uninitialized).
std::unique_ptr<FakeTarget> start_default_pty() {
  Behaviour defaults;
  return FakeTarget::start_pty(std::move(defaults));
}

class SerialCommands : public ::testing::Test {
 protected:
  void SetUp() override { register_serial_commands(driver_.table, state_); }

  void connect(const FakeTarget& target) {
    ASSERT_EQ(show(call("serial_connect", connect_args(target.device_path()))), kNull);
  }
  Answer call(const std::string& name, const std::string& args = "{}") {
    return driver_.call(name, args);
  }

  SerialState state_;
  testing::CommandDriver driver_;
};

TEST_F(SerialCommands, ConnectRefusals) {
  auto target = start_default_pty();
  const std::string dev = target->device_path();
  struct Case {
    std::string args;
    std::string answer;
  };
  for (const Case& c : {
           Case{connect_args("   "), "error:A serial port and nonzero baud rate are required"},
           Case{connect_args(dev, 0), "error:A serial port and nonzero baud rate are required"},
           // Blanks pass the check but the name is opened as given.
           Case{connect_args(" " + dev + " "),
                "error:Cannot open  " + dev + " : No such file or directory (os error 2)"},
           Case{connect_args("/dev/celqor-no-such-port"),
                "error:Cannot open /dev/celqor-no-such-port: No such file or directory (os error "
                "2)"},
           // Not a terminal.
           Case{connect_args("/dev/null"),
                "error:Cannot open /dev/null: Inappropriate ioctl for device (os error 25)"},
       }) {
    EXPECT_EQ(show(call("serial_connect", c.args)), c.answer) << c.args;
  }
  EXPECT_EQ(show(call("serial_capture", capture_args(500))), "error:Serial port is not connected");
}

TEST_F(SerialCommands, PortIsHeldExclusively) {
  Behaviour b;
  b.dump.bytes = fake::build_prof_packet(2, 1);
  auto target = FakeTarget::start_pty(b);
  connect(*target);
  EXPECT_EQ(show(call("serial_connect", connect_args(target->device_path()))),
            "error:Disconnect the current serial port before connecting");

  // Another holder (its own state, as another process would be) cannot open the held port.
  SerialState other_state;
  testing::CommandDriver other;
  register_serial_commands(other.table, other_state);
  EXPECT_EQ(
      show(other.call("serial_connect", connect_args(target->device_path()))),
      "error:Cannot open " + target->device_path() + ": Device or resource busy (os error 16)");

  // The first port keeps working; after disconnect the other holder can open it.
  EXPECT_EQ(show(call("serial_capture", capture_args(2000))), "ok:" + json_bytes(b.dump.bytes));
  EXPECT_EQ(show(call("serial_disconnect")), kNull);
  EXPECT_EQ(show(call("serial_disconnect")), kNull);
  EXPECT_EQ(show(other.call("serial_connect", connect_args(target->device_path()))), kNull);
}

TEST_F(SerialCommands, NonStandardBaudRateOpens) {
  auto target = start_default_pty();
  EXPECT_EQ(show(call("serial_connect", connect_args(target->device_path(), 250000))), kNull);
}

TEST_F(SerialCommands, ArgumentChecksInTheirOrder) {
  // The time-out is checked before the port is looked at.
  EXPECT_EQ(show(call("serial_capture", capture_args(20000))),
            "error:Serial capture timeout must be between 100 and 10000 ms");
  EXPECT_EQ(show(call("serial_target_command", command_args("prof-dump"))),
            "error:Unsupported target command");
  EXPECT_EQ(show(call("serial_target_command", command_args("prof-status"))),
            "error:Serial port is not connected");
}

TEST_F(SerialCommands, TargetCommandRunsToItsDeadline) {
  auto target = start_default_pty();
  connect(*target);
  const auto start = std::chrono::steady_clock::now();
  const Answer got = call("serial_target_command", command_args("prof-reset"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(show(got), "ok:" + json_bytes(text_bytes("profiler reset ok\n")));
}

TEST_F(SerialCommands, ListPortsAnswersAnArray) {
  const Answer got = call("serial_list_ports");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->json().front(), '[');
  EXPECT_EQ(got->json().back(), ']');
}

}  // namespace
}  // namespace celqor
