#include "base/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/ascii.h"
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

}  // namespace
}  // namespace celqor
