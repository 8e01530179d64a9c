/*
 * Runs the file and descriptor functions against real files, directories, pipes and sockets, and
 * trim_ascii against short strings. For the write loop, each case supplies a function that opens
 * the descriptor and may set a peer. The test runs that peer on a second thread while it writes,
 * closes its own end, joins the thread, and then compares either the drained byte count or the
 * error text. The expected error texts contain Linux errno numbers.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/unique_fd.h"
#include "testing/scratch_dir.h"

namespace celqor {
namespace {

namespace fs = std::filesystem;

// A string of nothing but blanks becomes empty, inner blanks stay, and bytes outside ASCII stay
// even at the ends.
TEST(TrimAscii, CutsOnlyAsciiBlanksAtTheEnds) {
  struct Case {
    std::string_view in, out;
  };
  for (const Case& c : {Case{"", ""}, Case{" \t\r\n\f\v", ""}, Case{"  a b  ", "a b"},
                        Case{"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, Case{"x\n", "x"}}) {
    EXPECT_EQ(trim_ascii(c.in), c.out) << c.in;
  }
}

class ReplaceFile : public ::testing::Test {
 protected:
  static std::string read(const fs::path& p) { return testing::ScratchDir::read(p); }
  testing::ScratchDir scratch_{"celqor_file_io"};
  // Initialised from scratch_, so it must stay declared after it.
  const fs::path dir_ = scratch_.path();
};

TEST_F(ReplaceFile, ReplacesTheContentAndLeavesNoTemporary) {
  const fs::path target = dir_ / "f";
  std::ofstream(target) << "old content";
  // The result is an optional failure, so false means success. The two modes differ so that the
  // check of 0640 below shows the final mode was applied, not just the creation mode.
  EXPECT_FALSE(replace_file(target, dir_ / "f.tmp", "new", 0600, 0640));
  EXPECT_EQ(read(target), "new");
  EXPECT_FALSE(fs::exists(dir_ / "f.tmp"));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ReplaceFile, ReportsTheStageThatFailed) {
  const fs::path target = dir_ / "f";
  std::ofstream(target) << "old";
  // The temporary exists already: nothing is created or written.
  std::ofstream(dir_ / "busy.tmp") << "someone else's";
  // The temporary is opened with O_EXCL, so an existing file gives EEXIST. That return comes
  // before the cleanup, which is why the other file is neither changed nor unlinked.
  auto failed = replace_file(target, dir_ / "busy.tmp", "new", 0600);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->stage, ReplaceFailure::Stage::kCreate);
  EXPECT_EQ(failed->error, EEXIST);
  EXPECT_EQ(read(dir_ / "busy.tmp"), "someone else's");
  // The rename fails (the target is a non-empty directory): the temporary is removed again.
  fs::create_directories(dir_ / "d" / "inner");
  // Creating, writing and syncing the temporary succeed here; only the rename over the directory
  // fails, and that is reported as kWrite.
  failed = replace_file(dir_ / "d", dir_ / "d.tmp", "new", 0600);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->stage, ReplaceFailure::Stage::kWrite);
  EXPECT_FALSE(fs::exists(dir_ / "d.tmp"));
  EXPECT_EQ(read(target), "old");
}

// Whole files at and around the limit, on both sides of the read buffer's size.
TEST(ReadToEnd, RefusesOnlyWhatPassesTheLimit) {
  testing::ScratchDir scratch{"celqor_read_to_end"};
  struct Case {
    size_t limit, size;
    bool read;
  };
  // With limit 70000 and 70001 bytes, the first read can take 65536, leaving 4464; the next asks
  // for 4465, and the extra byte reveals the excess. Limit 0 still asks for one byte, which tells
  // an empty file from a larger one. With the largest size_t as limit, adding one must not wrap
  // around.
  for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{3, 3, true}, Case{3, 4, false},
                        Case{70000, 70000, true}, Case{70000, 70001, false},
                        Case{std::numeric_limits<size_t>::max(), 200000, true}}) {
    const std::string content(c.size, 'x');
    const fs::path file = scratch.write("f", content);
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    auto got = read_to_end(fd.get(), c.limit);
    EXPECT_EQ(got.ok(), c.read) << c.limit << " " << c.size;
    if (got) {
      EXPECT_EQ(*got, content);
    } else {
      EXPECT_EQ(got.error(), "more than " + std::to_string(c.limit) + " bytes");
    }
  }
  // A directory cannot be read: the OS error text.
  UniqueFd dir(::open(scratch.path().c_str(), O_RDONLY | O_CLOEXEC));
  auto got = read_to_end(dir.get());
  ASSERT_FALSE(got.ok());
  // rfind with position 0 tests for a prefix, so whatever follows the message is not compared.
  EXPECT_EQ(got.error().rfind("Is a directory", 0), 0u) << got.error();
}

// The write loop against real descriptors: `make` gives the descriptor written to and the peer that
// reads (or not) on its own thread.
struct WriteCase {
  const char* name;
  // Sets up the descriptor to write; `peer` runs beside the write (may be empty).
  std::function<UniqueFd(std::function<void()>& peer, size_t& drained)> make;
  WriteMode mode;
  size_t size;
  const char* error;  // nullptr: every byte is written (and the peer drained them all)
};

// A connected pair of stream sockets; the second end is handed over as the peer's.
std::pair<UniqueFd, UniqueFd> socket_pair(bool nonblocking) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // Only the writing end becomes non-blocking; the peer's reads still block until data or the end
  // arrives. The old flags are read first so that they are kept.
  if (nonblocking) ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// A peer that reads everything until the writer's end closes, after `delay`.
std::function<void()> drain(std::shared_ptr<UniqueFd> fd, size_t& drained,
                            std::chrono::milliseconds delay = {}) {
  // The descriptor is shared by value, but the counter is captured by reference and must outlive
  // the thread that runs this.
  return [fd, &drained, delay] {
    std::this_thread::sleep_for(delay);
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd->get(), buffer, sizeof buffer)) > 0;) {
      drained += static_cast<size_t>(got);
    }
  };
}

// A non-blocking socket whose peer stays open and reads nothing: it fills up.
UniqueFd unread_socket(std::function<void()>& peer, size_t&) {
  auto [mine, theirs] = socket_pair(true);
  // The peer does nothing but hold the other end open. The test keeps its own copy of this
  // function after the thread has finished, so the socket fills up instead of failing with a
  // broken pipe. The shared_ptr makes the lambda copyable, as std::function requires.
  peer = [held = std::make_shared<UniqueFd>(std::move(theirs))] {};
  return std::move(mine);
}

class WriteAll : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteAll, WritesEveryByteOrSaysWhy) {
  const WriteCase& c = GetParam();
  std::function<void()> peer;
  size_t drained = 0;
  // The outer optional is empty until write_all has run; the inner one is its result, where
  // nullopt means that every byte was written.
  std::optional<std::optional<WriteFailure>> failed;
  {
    UniqueFd fd = c.make(peer, drained);
    std::thread reader;
    if (peer) reader = std::thread(peer);
    // The vector is a temporary that lives until the call returns. Its content is not compared
    // afterwards, only the number of bytes the peer received.
    failed = write_all(fd.get(), std::vector<uint8_t>(c.size, 0x5a), c.mode);
    // Must come before the join: a draining peer reads until the end of the stream, so with this
    // end still open the join would wait forever.
    fd.reset();  // the peer sees the end
    // The join also makes it valid to read drained below, since the peer's thread changes it
    // without a lock.
    if (reader.joinable()) reader.join();
  }
  if (c.error == nullptr) {
    EXPECT_FALSE(*failed) << (*failed)->text();
    EXPECT_EQ(drained, c.size);
  } else {
    ASSERT_TRUE(*failed);
    EXPECT_EQ((*failed)->text(), c.error);
  }
}

using namespace std::chrono_literals;

// The 8 MiB sizes must exceed what the socket buffers hold, or the full-socket cases would
// succeed. Cases that leave peer unset run without a second thread.
INSTANTIATE_TEST_SUITE_P(Descriptors, WriteAll,
                         ::testing::Values(
                             // More than a pipe holds: several short writes.
                             WriteCase{"PipeTakesEveryByte",
                                       [](std::function<void()>& peer, size_t& drained) {
                                         int fds[2];
                                         EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
                                         // The read end goes to the peer and the write end is
                                         // returned, so the pipe reaches its end once the test
                                         // closes its descriptor.
                                         peer = drain(std::make_shared<UniqueFd>(fds[0]), drained);
                                         return UniqueFd(fds[1]);
                                       },
                                       {},
                                       1 << 20,
                                       nullptr},
                             // Without MSG_NOSIGNAL this would end the test program.
                             WriteCase{"SocketWithoutPeerFailsWithBrokenPipe",
                                       [](std::function<void()>&, size_t&) {
                                         auto [mine, theirs] = socket_pair(false);
                                         // Closes the other end before the write starts, so the
                                         // very first send fails with EPIPE.
                                         theirs.reset();
                                         return std::move(mine);
                                       },
                                       {.socket = true},
                                       16,
                                       "Broken pipe (os error 32)"},
                             WriteCase{"FullSocketFailsAtOnceWithoutAWait",
                                       unread_socket,
                                       {.socket = true},
                                       8 << 20,
                                       "Resource temporarily unavailable (os error 11)"},
                             WriteCase{"FullSocketWaitsForRoomUntilTheDeadline",
                                       unread_socket,
                                       {.socket = true, .wait_for_room = 50ms},
                                       8 << 20,
                                       "Resource temporarily unavailable (os error 11)"},
                             WriteCase{"RoomMadeWhileWaitingIsUsed",
                                       [](std::function<void()>& peer, size_t& drained) {
                                         auto [mine, theirs] = socket_pair(true);
                                         // The peer sleeps 30 ms before it reads, so the writer
                                         // can fill the socket and wait in poll. The 5 s allowance
                                         // is for the whole write, not for each wait.
                                         peer = drain(std::make_shared<UniqueFd>(std::move(theirs)),
                                                      drained, 30ms);
                                         return std::move(mine);
                                       },
                                       {.socket = true, .wait_for_room = 5s},
                                       8 << 20,
                                       nullptr},
                             WriteCase{"ReadOnlyDescriptorIsRefused",
                                       [](std::function<void()>&, size_t&) {
                                         // Opening succeeds, but writing to a descriptor opened
                                         // read-only fails with EBADF whatever the file is.
                                         return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                                       },
                                       {},
                                       1,
                                       "Bad file descriptor (os error 9)"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace celqor
