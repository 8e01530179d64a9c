#include "base/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/ascii.h"
#include "base/unique_fd.h"
#include "testing/scratch_dir.h"

namespace celqor {
namespace {

namespace fs = std::filesystem;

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
  const fs::path dir_ = scratch_.path();
};

TEST_F(ReplaceFile, ReplacesTheContentAndLeavesNoTemporary) {
  const fs::path target = dir_ / "f";
  std::ofstream(target) << "old content";
  EXPECT_FALSE(replace_file(target, dir_ / "f.tmp", "new", 0600, 0640));
  EXPECT_EQ(read(target), "new");
  EXPECT_FALSE(fs::exists(dir_ / "f.tmp"));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ReplaceFile, ReportsTheStageThatFailed) {
  const fs::path target = dir_ / "f";
  std::ofstream(target) << "old";
  // The temporary exists already: nothing is created or written.
  std::ofstream(dir_ / "busy.tmp") << "someone else's";
  auto failed = replace_file(target, dir_ / "busy.tmp", "new", 0600);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->stage, ReplaceFailure::Stage::kCreate);
  EXPECT_EQ(failed->error, EEXIST);
  EXPECT_EQ(read(dir_ / "busy.tmp"), "someone else's");
  // The rename fails (the target is a non-empty directory): the temporary is removed again.
  fs::create_directories(dir_ / "d" / "inner");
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
  EXPECT_EQ(got.error().rfind("Is a directory", 0), 0u) << got.error();
}

}  // namespace
}  // namespace celqor
