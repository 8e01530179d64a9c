/*
 * Exercises the select, read and release commands for watched files by calling their handlers
 * directly and comparing the JSON or error text that comes back. The fixture registers the
 * handlers over one shared state, and a fake platform supplies the dialog's answer. GoogleTest
 * builds a new fixture for each test, so ids start again at 1, and a selection must be stored
 * before it can be read or released by id.
 */
#include "file_watch/file_watch_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/command.h"
#include "testing/scratch_dir.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

namespace fs = std::filesystem;

// A dialog that counts how often it was opened and answers a fixed pick.
class CountingPlatform : public TestPlatform {
 public:
  // Counts the dialog and records the filter before answering, so a cancelled dialog (pick is
  // nullopt) leaves the same traces as a successful one.
  Result<std::optional<fs::path>> pick_file(const FileFilter& filter) override {
    ++dialogs;
    last_filter = filter;
    return pick;
  }
  int dialogs = 0;
  FileFilter last_filter;
};

class FileWatchCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { register_file_watch_commands(table_, state_); }

  fs::path write(const std::string& name, std::string_view content) {
    return scratch_.write(name, content);
  }

  // Runs the handler synchronously on the test's thread. The lookup result is dereferenced
  // unchecked, so `name` must be a registered command.
  Answer call(std::string_view name, std::string args) {
    const Request request = Request::json(std::move(args));
    CallContext context{name, request, platform_};
    return table_.find(name)->handler(context);
  }

  // `kind` is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
  Answer select(const std::optional<fs::path>& pick, std::string_view kind = "snapshot") {
    platform_.pick = pick;
    return call("select_watch_file", R"({"kind":")" + std::string(kind) + R"("})");
  }

  testing::ScratchDir scratch_{"celqor_fwcmd"};
  const fs::path dir_ = scratch_.path();
  // Declared before table_, and therefore destroyed after it, so the state outlives the handlers
  // that work on it.
  FileWatchState state_;
  CommandTable table_;
  CountingPlatform platform_;
};

TEST_F(FileWatchCommandsTest, UnknownKindOpensNoDialog) {
  // The file's extension would suit kind "elf"; the upper-case kind name is what gets refused.
  auto answer = select(write("a.elf", "x"), "ELF");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Unsupported watched file type.");
  // Zero dialogs shows that the kind is checked before the user is asked for a file.
  EXPECT_EQ(platform_.dialogs, 0);
}

TEST_F(FileWatchCommandsTest, DialogGetsOneFilterWithTheKindsExtensions) {
  ASSERT_TRUE(select(std::nullopt, "snapshot").ok());
  EXPECT_EQ(platform_.last_filter.name, "Profiler file");
  EXPECT_EQ(platform_.last_filter.extensions, (std::vector<std::string>{"bin", "dump"}));
}

TEST_F(FileWatchCommandsTest, IdsCountOnlyStoredSelections) {
  const fs::path a = write("a.bin", "A");
  auto first = select(a);
  ASSERT_TRUE(first.ok()) << first.error();
  // The path is inserted without JSON escaping, so the scratch path must hold no character that
  // needs it.
  EXPECT_EQ(*first, R"({"id":1,"name":"a.bin","path":")" + a.string() + R"("})");

  auto cancelled = select(std::nullopt);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_EQ(*cancelled, "null");

  auto refused = select(write("notes.txt", "t"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Selected file has an unsupported extension.");

  // Gets id 2 although two attempts came between: neither the cancelled dialog nor the refused
  // extension used up a number. The upper-case extension is accepted.
  auto second = select(write("b.DUMP", "B"));
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second->json().find(R"("id":2,)"), std::string::npos) << *second;

  // A released id is never issued again.
  ASSERT_TRUE(call("release_watch_file", R"({"id":2})").ok());
  // Picks the same path as id 1 and still gets a new id. With 2 released the table holds one
  // entry, so an id derived from its size would wrongly be 2 again.
  auto third = select(a);
  ASSERT_TRUE(third.ok());
  EXPECT_NE(third->json().find(R"("id":3,)"), std::string::npos) << *third;
}

TEST_F(FileWatchCommandsTest, ReadFollowsTheFileAcrossDeletionAndRewrite) {
  const fs::path file = write("fw.elf", "abc");
  ASSERT_TRUE(select(file, "elf").ok());

  auto first = call("read_watch_file", R"({"id":1,"previousRevision":null})");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, R"({"revision":"4aa3e4b34416e6c9","bytes":[97,98,99]})");

  auto unchanged = call("read_watch_file", R"({"id":1,"previousRevision":"4aa3e4b34416e6c9"})");
  ASSERT_TRUE(unchanged.ok());
  EXPECT_EQ(*unchanged, "null");

  fs::remove(file);
  auto gone = call("read_watch_file", R"({"id":1,"previousRevision":"4aa3e4b34416e6c9"})");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "No such file or directory (os error 2)");

  // The failed read left the selection in place.
  write("fw.elf", "abc");
  // Id 1 reaches the recreated file because the table stores a path, not an open descriptor.
  auto back = call("read_watch_file", R"({"id":1,"previousRevision":null})");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, R"({"revision":"4aa3e4b34416e6c9","bytes":[97,98,99]})");
}

TEST_F(FileWatchCommandsTest, ReleaseIsIdempotentAndEndsReads) {
  ASSERT_TRUE(select(write("a.bin", "A")).ok());
  EXPECT_EQ(*call("release_watch_file", R"({"id":1})"), "null");
  EXPECT_EQ(*call("release_watch_file", R"({"id":1})"), "null");
  // Id 1 has been released and id 0 was never issued, since the first id is 1; both get the same
  // error.
  for (const char* args :
       {R"({"id":1,"previousRevision":null})", R"({"id":0,"previousRevision":null})"}) {
    auto read = call("read_watch_file", args);
    ASSERT_FALSE(read.ok()) << args;
    EXPECT_EQ(read.error(), "File selection is no longer active.");
  }
}

TEST_F(FileWatchCommandsTest, PoisonedTableFailsEveryCommand) {
  const fs::path a = write("a.bin", "A");
  // Stores id 1 first, so the read and release below would succeed if the table were not poisoned.
  ASSERT_TRUE(select(a).ok());
  // The temporary returned by lock() ends with this statement, before the commands below need the
  // state themselves.
  state_.lock()->poison();
  const std::string poisoned = "poisoned lock: another task failed inside";
  EXPECT_EQ(select(a).error(), poisoned);
  EXPECT_EQ(call("read_watch_file", R"({"id":1,"previousRevision":null})").error(), poisoned);
  EXPECT_EQ(call("release_watch_file", R"({"id":1})").error(), poisoned);
}

}  // namespace
}  // namespace celqor
