/*
 * Exercises the policy at two levels: the free functions on files in scratch directories, and the
 * commands updates_get_policy and updates_set_policy called through a CommandTable. The plain
 * tests cover parsing, file layout, overrides and saving. PolicyCommandsTest supplies the command
 * setup, and the later parameterized suites build on it to vary the kind of file, its size and the
 * environment. Those tests change process-wide environment variables, so the fixture clears them
 * before and after each one.
 */
#include "updates/update_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/command.h"
#include "base/json_writer.h"
#include "testing/scratch_dir.h"
#include "testing/test_platform.h"
#include "updates/updates_commands.h"

namespace celqor {
namespace {

namespace fs = std::filesystem;

// Shortens the expected values below; an endpoint or epoch left out stays empty, as in a file that
// omits the key or holds null.
UpdatePolicy policy(UpdateMode mode, std::string channel,
                    std::optional<std::string> endpoint = std::nullopt,
                    std::optional<uint64_t> epoch = std::nullopt) {
  return UpdatePolicy{mode, std::move(channel), std::move(endpoint), epoch};
}

// A scratch directory named for these tests.
class TempDir : public testing::ScratchDir {
 public:
  TempDir() : ScratchDir("celqor_policy") {}
};

void write_file(const fs::path& path, std::string_view text) {
  // The stream closes when the function returns, so the text is fully written before a test reads
  // it back. Binary mode keeps line ends as given.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

struct FileCase {
  const char* name;
  std::string text;
  UpdatePolicy expected;
};

class PolicyFileTest : public ::testing::TestWithParam<FileCase> {};

// A fresh directory for each case, so no file from an earlier case can be read by mistake.
TEST_P(PolicyFileTest, Reads) {
  TempDir dir;
  const fs::path file = dir.path() / "update_policy.json";
  write_file(file, GetParam().text);
  EXPECT_EQ(load_policy_file(file), GetParam().expected);
}

// The expected answer for a refused file. Since load_policy_file drops the reason, these cases
// show that a file was refused, not why.
const UpdatePolicy kDefault{};

// A refused file yields the whole default: {"channel":"beta"} without a mode must answer "stable",
// not "beta". The epoch in AllFields is 2^64-1, the largest accepted, and ExtraKeyIgnored repeats
// its unknown key to show that the duplicate rule covers known keys alone.
INSTANTIATE_TEST_SUITE_P(
    Files, PolicyFileTest,
    ::testing::Values(
        FileCase{"ModeAndChannelOnly", R"({"mode":"auto","channel":"beta"})",
                 policy(UpdateMode::kAuto, "beta")},
        FileCase{
            "AllFields",
            R"({"mode":"off","channel":"x","custom_endpoint":"https://e","last_check_epoch":18446744073709551615})",
            policy(UpdateMode::kOff, "x", "https://e", 18446744073709551615ull)},
        FileCase{"ModeUpperCaseIgnoresFile", R"({"mode":"AUTO","channel":"beta"})", kDefault},
        FileCase{"MissingModeNoPartialMerge", R"({"channel":"beta"})", kDefault},
        FileCase{"MissingChannel", R"({"mode":"off"})", kDefault},
        FileCase{"ArrayForm", R"(["off","stable",null,null])", policy(UpdateMode::kOff, "stable")},
        FileCase{"ArrayFormTooShort", R"(["off","stable",null])", kDefault},
        FileCase{"ArrayFormTooLong", R"(["off","stable",null,null,1])", kDefault},
        FileCase{"ExtraKeyIgnored",
                 R"({"mode":"auto","channel":"c","extra":[1,{"a":2}],"extra":3})",
                 policy(UpdateMode::kAuto, "c")},
        FileCase{"ModeAsVariantObject", R"({"mode":{"off":null},"channel":"c"})",
                 policy(UpdateMode::kOff, "c")},
        FileCase{"ModeObjectWithValue", R"({"mode":{"off":1},"channel":"c"})", kDefault},
        FileCase{"DuplicateKnownKey", R"({"mode":"auto","mode":"off","channel":"c"})", kDefault},
        FileCase{"NegativeEpoch", R"({"mode":"auto","channel":"c","last_check_epoch":-1})",
                 kDefault},
        FileCase{"FractionalEpoch", R"({"mode":"auto","channel":"c","last_check_epoch":1.5})",
                 kDefault},
        FileCase{"ExponentEpoch", R"({"mode":"auto","channel":"c","last_check_epoch":1e3})",
                 kDefault},
        FileCase{"ChannelNotString", R"({"mode":"auto","channel":7})", kDefault},
        FileCase{"TrailingWhiteSpaceAllowed", "{\"mode\":\"off\",\"channel\":\"c\"}\r\n\t ",
                 policy(UpdateMode::kOff, "c")},
        FileCase{"TrailingTextRejected", R"({"mode":"off","channel":"c"} x)", kDefault},
        FileCase{"Empty", "", kDefault},
        // A write cut short by a crash under the old scheme: must read as the default, never half.
        FileCase{"Truncated", "{\n  \"mode\": \"off\",\n  \"chan", kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PolicyFile, MissingFileIsTheDefault) {
  TempDir dir;
  EXPECT_EQ(load_policy_file(dir.path() / "update_policy.json"), kDefault);
}

TEST(PolicyFile, LayoutIsSixLinesWithoutFinalLineEnd) {
  EXPECT_EQ(policy_file_text(kDefault),
            "{\n  \"mode\": \"manual\",\n  \"channel\": \"stable\",\n  \"custom_endpoint\": null,\n"
            "  \"last_check_epoch\": null\n}");
  // Shows the escaping: the quote, the backslash and the line end are escaped, while the two UTF-8
  // bytes C3 A9 are written unchanged. The number carries no quotes.
  EXPECT_EQ(
      policy_file_text(policy(UpdateMode::kOff, "b\"\\\n\xc3\xa9", "e", 5)),
      "{\n  \"mode\": \"off\",\n  \"channel\": \"b\\\"\\\\\\n\xc3\xa9\",\n  \"custom_endpoint\": "
      "\"e\",\n  \"last_check_epoch\": 5\n}");
  EXPECT_EQ(
      update_policy_json(kDefault),
      R"({"mode":"manual","channel":"stable","custom_endpoint":null,"last_check_epoch":null})");
}

// A nullptr input stands for an unset variable, and an empty expected value means that no override
// results.
struct EnvCase {
  const char* name;
  const char* mode;
  const char* endpoint;
  std::optional<UpdateMode> expected_mode;
  std::optional<std::string> expected_endpoint;
};

class OverrideTest : public ::testing::TestWithParam<EnvCase> {};

TEST_P(OverrideTest, Applies) {
  const auto overrides = overrides_from_values(GetParam().mode, GetParam().endpoint);
  EXPECT_EQ(overrides.mode, GetParam().expected_mode);
  EXPECT_EQ(overrides.custom_endpoint, GetParam().expected_endpoint);
}

// In NotUtf8 the word "off" is followed by one invalid byte, and the whole value is dropped rather
// than cut to its valid part. The UnicodeBlanks literal is split because a hex escape takes in all
// hex digits that follow, so the A of "Auto" would become part of \xa0.
INSTANTIATE_TEST_SUITE_P(
    Values, OverrideTest,
    ::testing::Values(
        EnvCase{"Unset", nullptr, nullptr, std::nullopt, std::nullopt},
        EnvCase{"UpperCaseWithBlanks", "  OFF \t", nullptr, UpdateMode::kOff, std::nullopt},
        // U+00A0 and U+3000 are Unicode white space.
        EnvCase{"UnicodeBlanks",
                "\xc2\xa0"
                "Auto\xe3\x80\x80",
                nullptr, UpdateMode::kAuto, std::nullopt},
        EnvCase{"OtherWord", "never", nullptr, std::nullopt, std::nullopt},
        EnvCase{"NotUtf8", "off\xff", nullptr, std::nullopt, std::nullopt},
        EnvCase{"EndpointTrimmed", nullptr, " https://mirror.example/x \n", std::nullopt,
                "https://mirror.example/x"},
        EnvCase{"EndpointBlanksOnly", nullptr, " \t ", std::nullopt, std::nullopt},
        EnvCase{"EndpointNotUtf8", nullptr, "https://\xfe", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolvePolicy, OverridesWinOverTheFile) {
  TempDir dir;
  const fs::path file = dir.path() / "update_policy.json";
  // The file sets three fields, so each check below can show that an override changes its own
  // field and leaves the others.
  write_file(file, R"({"mode":"auto","channel":"beta","custom_endpoint":"https://own"})");
  EXPECT_EQ(resolve_policy(file, overrides_from_values(" OFF ", nullptr)),
            policy(UpdateMode::kOff, "beta", "https://own"));
  EXPECT_EQ(resolve_policy(file, overrides_from_values(nullptr, "https://env")),
            policy(UpdateMode::kAuto, "beta", "https://env"));
  // Blanks alone count as unset, so the file's endpoint stays.
  EXPECT_EQ(resolve_policy(file, overrides_from_values(nullptr, "   ")),
            policy(UpdateMode::kAuto, "beta", "https://own"));
}

TEST(SavePolicy, CreatesDirectoriesAndRoundTrips) {
  TempDir dir;
  // Neither "a" nor "b" exists yet, so the first save has to create both.
  const fs::path file = dir.path() / "a" / "b" / "update_policy.json";
  const UpdatePolicy stored = policy(UpdateMode::kAuto, "nightly", std::nullopt, 42);
  ASSERT_TRUE(save_policy(file, stored).ok());
  EXPECT_EQ(load_policy_file(file), stored);
  // The second save goes over an existing file and writes a shorter text, and the comparison below
  // would show any remains of the first.
  ASSERT_TRUE(save_policy(file, kDefault).ok());
  EXPECT_EQ(testing::ScratchDir::read(file), policy_file_text(kDefault));
  // Only the policy file remains: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(SavePolicy, FailureLeavesTheOldFileWhole) {
  TempDir dir;
  // The "directory" is a file: nothing can be created below it.
  const fs::path blocker = dir.path() / "blocker";
  // save_policy ignores the failure to create the directory, so the error expected below is the
  // one met when writing under a regular file: ENOTDIR, number 20 on Linux.
  write_file(blocker, "x");
  auto saved = save_policy(blocker / "update_policy.json", kDefault);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Not a directory (os error 20)");

  // Root may write regardless of the mode bits, so the second half could not fail as intended. The
  // first half has already run by then.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  const fs::path file = dir.path() / "update_policy.json";
  // Stored while the directory is still writable, to have an old file that must survive.
  ASSERT_TRUE(save_policy(file, policy(UpdateMode::kOff, "kept")).ok());
  // Without write permission on the directory no temporary file can be created in it, while the
  // existing file can still be opened for the final check.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  auto denied = save_policy(file, kDefault);
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
  EXPECT_EQ(load_policy_file(file), policy(UpdateMode::kOff, "kept"));
}

TEST(SetPolicy, NeverPersistsAValueOnlyTheEnvironmentSupplied) {
  TempDir dir;
  const fs::path file = dir.path() / "update_policy.json";
  // The file's own values, chosen to differ from the environment's in both mode and endpoint.
  ASSERT_TRUE(save_policy(file, policy(UpdateMode::kAuto, "beta", "https://own")).ok());
  // The page sends back what it was shown (mode and endpoint from the environment) with a new
  // channel.
  const auto overrides = overrides_from_values("off", "https://env");
  const UpdatePolicy sent = policy(UpdateMode::kOff, "stable", "https://env", 7);
  auto answer = set_policy(file, sent, overrides);
  ASSERT_TRUE(answer.ok());
  // The answer repeats what was sent, although the file now differs from it in two fields.
  EXPECT_EQ(*answer, sent);
  EXPECT_EQ(load_policy_file(file), policy(UpdateMode::kAuto, "stable", "https://own", 7));

  // Without overrides every field is stored as sent.
  ASSERT_TRUE(set_policy(file, sent, PolicyOverrides{}).ok());
  EXPECT_EQ(load_policy_file(file), sent);
}

// Base for the command tests: a table with the update commands registered and a platform whose
// config directory lies in a scratch directory. The environment belongs to the whole process, so
// variables are cleared on both sides of a test, which also covers values inherited from the
// shell.
class PolicyCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("ORVIK_UPDATES");
    ::unsetenv("ORVIK_UPDATE_ENDPOINT");
    // Names a directory that does not exist yet. Tests that put a file there themselves must
    // create it first, while a store through the command makes it.
    platform_.config = dir_.path() / "com.orvik.celqor";
    register_updates_commands(table_, state_);
  }
  void TearDown() override {
    ::unsetenv("ORVIK_UPDATES");
    ::unsetenv("ORVIK_UPDATE_ENDPOINT");
  }
  // Runs the handler directly and returns its answer. The request and context are locals, so they
  // are valid just for this call, and the name must be a registered one because the lookup result
  // is dereferenced.
  Answer call(std::string_view name, std::string args) {
    const Request request = Request::json(std::move(args));
    CallContext context{name, request, platform_};
    return table_.find(name)->handler(context);
  }

  TempDir dir_;
  TestPlatform platform_;
  UpdatesState state_;
  CommandTable table_;
};

TEST_F(PolicyCommandsTest, SetThenGet) {
  EXPECT_EQ(
      *call("updates_get_policy", "{}"),
      R"({"mode":"manual","channel":"stable","custom_endpoint":null,"last_check_epoch":null})");
  // Written in the key order and compact form of update_policy_json, so the answers can be
  // compared as plain strings.
  const std::string sent =
      R"({"mode":"off","channel":"beta","custom_endpoint":"https://e","last_check_epoch":9})";
  auto stored = call("updates_set_policy", R"({"policy":)" + sent + "}");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*stored, sent);
  EXPECT_TRUE(fs::exists(*platform_.config / "update_policy.json"));
  EXPECT_EQ(*call("updates_get_policy", "{}"), sent);

  ::setenv("ORVIK_UPDATES", " AUTO ", 1);
  // The variable changes the mode in the answer, trimmed and lower-cased, while the other fields
  // still come from the file.
  EXPECT_EQ(
      *call("updates_get_policy", "{}"),
      R"({"mode":"auto","channel":"beta","custom_endpoint":"https://e","last_check_epoch":9})");
}

TEST_F(PolicyCommandsTest, UnresolvedConfigDirectoryUsesTheWorkingDirectory) {
  // With no config directory, policy_file_path falls back to "." and the policy lands in the
  // working directory.
  platform_.config.reset();
  const fs::path before = fs::current_path();
  fs::current_path(dir_.path());
  auto stored = call("updates_set_policy", R"({"policy":{"mode":"auto","channel":"c"}})");
  // Restored before the first assertion, because a failing ASSERT returns at once and would leave
  // later tests in the scratch directory.
  fs::current_path(before);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_TRUE(fs::exists(dir_.path() / "update_policy.json"));
}

TEST_F(PolicyCommandsTest, MalformedPolicyIsRefusedAndNothingWritten) {
  auto refused = call("updates_set_policy", R"({"policy":{"mode":"sometimes","channel":"c"}})");
  ASSERT_FALSE(refused.ok());
  // rfind with position 0 can match at the very start alone, so this tests the prefix and leaves
  // the parser's reason text open.
  EXPECT_EQ(refused.error().rfind("invalid args `policy` for command `updates_set_policy`: ", 0),
            0u)
      << refused.error();
  EXPECT_FALSE(fs::exists(*platform_.config / "update_policy.json"));
}

// Whatever sits where the policy file should be, updates_get_policy answers at once, and the
// default policy (with the environment's overrides) unless it is a readable regular file holding a
// policy.
struct FileKindCase {
  const char* name;
  // A plain function pointer, which the captureless lambdas below convert to. It gets the policy
  // path and puts something there.
  void (*make)(const fs::path& file);
  const char* answer;
};

constexpr const char* kDefaultAnswer =
    R"({"mode":"manual","channel":"stable","custom_endpoint":null,"last_check_epoch":null})";

// The fixture already derives from ::testing::Test, so the parameter is added with
// WithParamInterface; TestWithParam would bring in a second Test base.
class PolicyFileKinds : public PolicyCommandsTest,
                        public ::testing::WithParamInterface<FileKindCase> {};

TEST_P(PolicyFileKinds, GetPolicyNeverFailsOrBlocks) {
  const fs::path file = *platform_.config / "update_policy.json";
  // Made by hand, since nothing has been stored yet and the parent must exist before a file, link
  // or FIFO can be placed in it.
  fs::create_directories(*platform_.config);
  GetParam().make(file);
  auto answer = call("updates_get_policy", "{}");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, GetParam().answer);
  ::setenv("ORVIK_UPDATES", "off", 1);
  auto overridden = call("updates_get_policy", "{}");
  ASSERT_TRUE(overridden.ok()) << overridden.error();
  // The prefix {"mode":"off" is 13 characters long. Comparing just that lets one check serve files
  // with different channels.
  EXPECT_EQ(overridden->json().substr(0, 13), R"({"mode":"off")");
}

// The FIFO has no writer, so a blocking open would wait forever; the non-blocking one succeeds and
// the file type is then refused. The /dev/zero link and the directory also open and fail the same
// type check, while the dangling link fails at the open.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PolicyFileKinds,
    ::testing::Values(
        FileKindCase{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                     kDefaultAnswer},
        FileKindCase{"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                     kDefaultAnswer},
        FileKindCase{"Directory", [](const fs::path& f) { fs::create_directory(f); },
                     kDefaultAnswer},
        FileKindCase{"DanglingLink",
                     [](const fs::path& f) { fs::create_symlink(f.string() + ".gone", f); },
                     kDefaultAnswer},
        // A valid policy padded past the size bound is not read at all.
        FileKindCase{"Oversized",
                     [](const fs::path& f) {
                       // The padding is white space, which the parser accepts after the value, so
                       // this text would parse to "auto"; the size check is what makes the answer
                       // the default.
                       write_file(f, R"({"mode":"auto","channel":"big"})" +
                                         std::string(kMaxPolicyFileBytes, ' '));
                     },
                     kDefaultAnswer},
        FileKindCase{"LinkToAPolicyFile",
                     [](const fs::path& f) {
                       // The real file sits beside the link under another name, which shows that
                       // links are followed when they lead to a regular file.
                       write_file(f.string() + ".real", R"({"mode":"auto","channel":"beta"})");
                       fs::create_symlink(f.string() + ".real", f);
                     },
                     R"({"mode":"auto","channel":"beta","custom_endpoint":null,)"
                     R"("last_check_epoch":null})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A policy is stored only when the reader will take its file back: one whose file text would be
// over the read limit is refused before anything is created or written, and the stored policy
// stays what updates_get_policy answers.
struct StoreSizeCase {
  const char* name;
  std::string channel;
  bool stored;
};

// The length of a channel of plain letters whose policy file is `file_bytes` long.
size_t channel_for_file_of(uint64_t file_bytes) {
  // With mode "auto", an empty channel and two nulls the file text is 92 bytes, and each plain
  // letter adds one. For the limit of 1048576 bytes the channel is therefore 1048484 letters long.
  return static_cast<size_t>(file_bytes - policy_file_text(policy(UpdateMode::kAuto, "")).size());
}

class PolicyStoreSize : public PolicyCommandsTest,
                        public ::testing::WithParamInterface<StoreSizeCase> {};

// A refused size is tried twice, first with no config directory and then over a stored policy,
// because both must be left as they were. An accepted size must replace that policy and read back
// the same.
TEST_P(PolicyStoreSize, StoresOnlyWhatTheReaderTakesBack) {
  const auto& c = GetParam();
  // Built through json_quote, so channels with control characters reach the command as valid JSON
  // and compare equal to the answer.
  const std::string sent = R"({"mode":"auto","channel":)" + json_quote(c.channel) +
                           R"(,"custom_endpoint":null,"last_check_epoch":null})";
  const std::string set_args = R"({"policy":)" + sent + "}";
  const std::string kept =
      R"({"mode":"off","channel":"kept","custom_endpoint":null,"last_check_epoch":1})";
  const fs::path config = *platform_.config;
  const fs::path file = config / "update_policy.json";

  if (!c.stored) {
    // Without a stored policy: no file and no folder is made.
    auto refused = call("updates_set_policy", set_args);
    ASSERT_FALSE(refused.ok());
    // The size check comes before the directories are created, so not even the folder may appear.
    EXPECT_FALSE(fs::exists(config));
  }
  ASSERT_TRUE(call("updates_set_policy", R"({"policy":)" + kept + "}").ok());
  // The raw bytes are kept, so the later comparison catches even a rewrite that would read back as
  // the same policy.
  const std::string before = testing::ScratchDir::read(file);

  auto answer = call("updates_set_policy", set_args);
  if (c.stored) {
    // The error is cut to 200 characters, so a failure report stays readable even if the text is
    // long.
    ASSERT_TRUE(answer.ok()) << answer.error().substr(0, 200);
    EXPECT_EQ(*answer, sent);
    EXPECT_EQ(*call("updates_get_policy", "{}"), sent);
    return;
  }
  ASSERT_FALSE(answer.ok());
  // Rebuilds the policy that the command parsed, so the expected message gives the size of the
  // file text with escapes, not the length of the channel.
  const UpdatePolicy refused_policy = policy(UpdateMode::kAuto, c.channel);
  EXPECT_EQ(answer.error(), "Cannot store the update policy: its file would be " +
                                std::to_string(policy_file_text(refused_policy).size()) +
                                " bytes, more than the 1048576 bytes a policy file may hold");
  EXPECT_EQ(testing::ScratchDir::read(file), before);
  // One entry means that the refused store left no temporary file beside the policy.
  EXPECT_EQ(std::distance(fs::directory_iterator(config), fs::directory_iterator()), 1);
  EXPECT_EQ(*call("updates_get_policy", "{}"), kept);
}

// The first two cases stand on either side of the limit: 1048576 bytes must be stored and 1048577
// refused. The third channel is over the limit by its own length, about 1.6 times 1048576.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PolicyStoreSize,
    ::testing::Values(
        StoreSizeCase{"FileOfExactlyTheLimit",
                      std::string(channel_for_file_of(kMaxPolicyFileBytes), 'c'), true},
        StoreSizeCase{"FileOneByteOverTheLimit",
                      std::string(channel_for_file_of(kMaxPolicyFileBytes + 1), 'c'), false},
        StoreSizeCase{"ChannelOf1Point6MiB", std::string(1677722, 'c'), false},
        // 200,000 bytes of channel, 1,200,000 in the file once each is written as \u0001.
        StoreSizeCase{"EscapesCountAsWritten", std::string(200000, '\x01'), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file the reader refuses (here one past the size limit) reads as the default policy until the
// next store, which replaces it.
TEST_F(PolicyCommandsTest, AnOversizedFileIsReplacedByTheNextStore) {
  const fs::path file = *platform_.config / "update_policy.json";
  fs::create_directories(*platform_.config);
  // As a policy this says "off", but the padding puts it over the limit, so the default is
  // answered.
  write_file(file, R"({"mode":"off","channel":"big"})" + std::string(kMaxPolicyFileBytes, ' '));
  EXPECT_EQ(*call("updates_get_policy", "{}"), kDefaultAnswer);
  const std::string sent =
      R"({"mode":"auto","channel":"beta","custom_endpoint":null,"last_check_epoch":null})";
  // No override is set, so the store takes all fields from the request and does not read the old
  // file at all.
  auto stored = call("updates_set_policy", R"({"policy":)" + sent + "}");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(*call("updates_get_policy", "{}"), sent);
}

// With the environment overriding a field, a value the user really chose is stored, and the value
// the environment supplied, sent back unchanged, leaves the file's own value in place.
struct OverridePersistCase {
  const char* name;
  const char* env_mode;      // nullptr: unset
  const char* env_endpoint;  // nullptr: unset
  const char* sent;          // the policy the page sends
  const char* stored;        // what updates_get_policy answers afterwards without the variables
};

class OverridePersistence : public PolicyCommandsTest,
                            public ::testing::WithParamInterface<OverridePersistCase> {};

// Stores a first policy without variables, sets them, sends the case's policy and clears them
// again. The last read then shows what the file holds, free of any override.
TEST_P(OverridePersistence, StoresOnlyWhatTheUserChose) {
  const auto& c = GetParam();
  ASSERT_TRUE(call("updates_set_policy",
                   R"({"policy":{"mode":"auto","channel":"beta","custom_endpoint":"https://own"}})")
                  .ok());
  if (c.env_mode) ::setenv("ORVIK_UPDATES", c.env_mode, 1);
  if (c.env_endpoint) ::setenv("ORVIK_UPDATE_ENDPOINT", c.env_endpoint, 1);
  auto answer = call("updates_set_policy", std::string(R"({"policy":)") + c.sent + "}");
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Holds even where the file keeps another value, since the command answers the policy it was
  // sent.
  EXPECT_EQ(*answer, c.sent);  // answered as sent
  ::unsetenv("ORVIK_UPDATES");
  ::unsetenv("ORVIK_UPDATE_ENDPOINT");
  EXPECT_EQ(*call("updates_get_policy", "{}"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverridePersistence,
    ::testing::Values(
        OverridePersistCase{
            "ModeChangedByTheUser", "off", nullptr,
            R"({"mode":"manual","channel":"beta","custom_endpoint":"https://own","last_check_epoch":null})",
            R"({"mode":"manual","channel":"beta","custom_endpoint":"https://own","last_check_epoch":null})"},
        OverridePersistCase{
            "ModeSentBackAsTheEnvironmentSetIt", " OFF ", nullptr,
            R"({"mode":"off","channel":"beta","custom_endpoint":"https://own","last_check_epoch":null})",
            R"({"mode":"auto","channel":"beta","custom_endpoint":"https://own","last_check_epoch":null})"},
        OverridePersistCase{
            "EndpointChangedByTheUser", nullptr, "https://env",
            R"({"mode":"auto","channel":"beta","custom_endpoint":"https://mine","last_check_epoch":null})",
            R"({"mode":"auto","channel":"beta","custom_endpoint":"https://mine","last_check_epoch":null})"},
        OverridePersistCase{
            "EndpointSentBackAsTheEnvironmentSetIt", nullptr, " https://env ",
            R"({"mode":"auto","channel":"beta","custom_endpoint":"https://env","last_check_epoch":null})",
            R"({"mode":"auto","channel":"beta","custom_endpoint":"https://own","last_check_epoch":null})"},
        OverridePersistCase{
            "BothOverriddenOnlyModeChanged", "manual", "https://env",
            R"({"mode":"off","channel":"rc","custom_endpoint":"https://env","last_check_epoch":3})",
            R"({"mode":"off","channel":"rc","custom_endpoint":"https://own","last_check_epoch":3})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace celqor
