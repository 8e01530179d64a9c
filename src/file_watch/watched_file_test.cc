/*
 * Checks the file-reading layer beneath the watch commands: the content hash and its revision
 * text, the extension rules, reading with and without a previous revision, and the JSON output.
 * Known hash values anchor the revision format, and other tests compare results with
 * content_revision() itself. Reads go through real files in a scratch directory, so operating
 * system errors and the size limit are met as they occur in use.
 */
#include "file_watch/watched_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_watch/siphash13.h"
#include "testing/bytes.h"
#include "testing/scratch_dir.h"

namespace celqor {
namespace {

namespace fs = std::filesystem;

// A scratch directory named for these tests.
class TempDir : public testing::ScratchDir {
 public:
  TempDir() : ScratchDir("celqor_watch") {}
};

// `name` becomes the suffix of the generated test's name, so it must be unique and made of letters
// and digits.
struct RevisionCase {
  const char* name;
  std::string content;
  const char* revision;
};

class RevisionTest : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(RevisionTest, MatchesKnownValue) {
  EXPECT_EQ(content_revision(testing::text_bytes(GetParam().content)), GetParam().revision);
}

// Empty content still has a definite revision, because the eight length bytes are hashed even when
// no content follows.
INSTANTIATE_TEST_SUITE_P(Known, RevisionTest,
                         ::testing::Values(RevisionCase{"empty", "", "bd60acb658c79e45"},
                                           RevisionCase{"abc", "abc", "4aa3e4b34416e6c9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hasher is fed the length prefix and the file separately, so its partial-word buffering must
// give the same value wherever the input is split.
TEST(SipHasher13, SplitPointsDoNotChangeTheHash) {
  // 37 bytes make four full words and a 5-byte tail, so both the word loop and the leftover
  // handling take part.
  std::vector<uint8_t> message(37);
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<uint8_t>(i * 7 + 1);
  // Two different non-zero key halves, where content_revision() uses zero for both.
  SipHasher13 whole(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
  whole.update(message);
  const uint64_t expected = whole.finish();
  // Cuts the message into three pieces, some of them empty. With first = 1 and second = 6, the
  // middle piece raises the pending bytes from 1 to 6 without completing a word, and the last
  // piece must carry on from there.
  for (size_t first = 0; first <= message.size(); ++first) {
    for (size_t second = first; second <= message.size(); second += 5) {
      SipHasher13 split(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
      std::span<const uint8_t> all(message);
      split.update(all.subspan(0, first));
      split.update(all.subspan(first, second - first));
      split.update(all.subspan(second));
      ASSERT_EQ(split.finish(), expected) << "split at " << first << "," << second;
    }
  }
}

// The explicit count of 3 keeps the zero byte; built from the literal alone, the string would end
// at "ab" and both sides would be equal.
TEST(ContentRevision, DependsOnLengthAsWellAsBytes) {
  // A zero byte appended must change the revision (the length prefix, not only the padding).
  EXPECT_NE(content_revision(testing::text_bytes("ab")),
            content_revision(testing::text_bytes(std::string("ab\0", 3))));
}

// `kind` must be one that watch_kind_extensions() knows, since the test asserts that before
// looking at the file name.
struct ExtensionCase {
  const char* name;
  const char* kind;
  std::string file;
  bool accepted;
};

class ExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionTest, Decides) {
  const auto extensions = watch_kind_extensions(GetParam().kind);
  ASSERT_TRUE(extensions);
  // The name is appended to a directory, so "a.bin/run" becomes "/data/a.bin/run", whose final
  // component "run" has no dot.
  EXPECT_EQ(has_accepted_extension(fs::path("/data") / GetParam().file, *extensions),
            GetParam().accepted);
}

// A last dot at index 0 marks a hidden name, so ".bin" has no extension, while in "..bin" the last
// dot is at index 1 and "bin" counts. "run." has an empty extension, which matches nothing in the
// list.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionTest,
    ::testing::Values(ExtensionCase{"ElfUpperCase", "elf", "FIRMWARE.ELF", true},
                      ExtensionCase{"ElfPlain", "elf", "app.elf", true},
                      ExtensionCase{"ElfWrongExtension", "elf", "app.bin", false},
                      ExtensionCase{"DumpUpperCase", "snapshot", "trace.DUMP", true},
                      ExtensionCase{"BinMixedCase", "snapshot", "run.Bin", true},
                      ExtensionCase{"OnlyLastDotCounts", "snapshot", "trace.bin.txt", false},
                      ExtensionCase{"NoDot", "snapshot", "Makefile", false},
                      ExtensionCase{"HiddenNameHasNoExtension", "snapshot", ".bin", false},
                      ExtensionCase{"DoubleDotHidden", "snapshot", "..bin", true},
                      ExtensionCase{"TrailingDot", "snapshot", "run.", false},
                      ExtensionCase{"DirectoryDotIgnored", "snapshot", "a.bin/run", false},
                      // 0xE9 alone is not UTF-8; such an extension is refused, not lossily matched.
                      ExtensionCase{"InvalidUtf8Extension", "elf", "x.\xe9lf", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Kind names are compared exactly, unlike extensions: "ELF" is refused as a kind, while
// "FIRMWARE.ELF" is accepted as a file.
TEST(WatchKind, OnlyExactLowerCaseNames) {
  EXPECT_TRUE(watch_kind_extensions("elf"));
  EXPECT_TRUE(watch_kind_extensions("snapshot"));
  EXPECT_FALSE(watch_kind_extensions("ELF"));
  EXPECT_FALSE(watch_kind_extensions("Snapshot"));
  EXPECT_FALSE(watch_kind_extensions(""));
}

TEST(ReadContent, AnswersNullOnlyForTheExactSameRevision) {
  TempDir dir;
  const fs::path file = dir.write("a.bin", "abc");
  auto first = read_content(file, std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ((*first)->revision, "4aa3e4b34416e6c9");
  EXPECT_EQ((*first)->bytes, testing::text_bytes("abc"));

  // A successful result holding nullopt means "unchanged", which callers must keep apart from an
  // error.
  auto same = read_content(file, std::string("4aa3e4b34416e6c9"));
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(same->has_value());

  // The token is compared byte for byte: upper case is a different revision.
  auto upper = read_content(file, std::string("4AA3E4B34416E6C9"));
  ASSERT_TRUE(upper.ok());
  EXPECT_TRUE(upper->has_value());

  // Same content written again (new time stamp): still unchanged.
  dir.write("a.bin", "abc");
  auto rewritten = read_content(file, std::string("4aa3e4b34416e6c9"));
  ASSERT_TRUE(rewritten.ok());
  EXPECT_FALSE(rewritten->has_value());

  // Changed content of the same length, then of another length: both come back whole, with the
  // revision of the bytes returned.
  for (std::string_view content : {"abd", "abcd-longer", ""}) {
    dir.write("a.bin", content);
    // The size comes from a fresh fstat, so the streaming pass runs to the end and finds a
    // different hash. The file is then read a second time for the answer.
    auto changed = read_content(file, std::string("4aa3e4b34416e6c9"));
    ASSERT_TRUE(changed.ok());
    ASSERT_TRUE(changed->has_value()) << content;
    // Whole content here depends on the rewind between the two passes; without it the second read
    // would start at the end of the file and return nothing.
    EXPECT_EQ((*changed)->bytes, testing::text_bytes(content));
    EXPECT_EQ((*changed)->revision, content_revision(testing::text_bytes(content)));
    // Passing back the returned revision must give "unchanged", so the streamed hash has to agree
    // with the one computed over the bytes in memory, also for the empty file.
    auto again = read_content(file, (*changed)->revision);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->has_value()) << content;
  }
}

TEST(ReadContent, EmptyFile) {
  TempDir dir;
  // A size of 0 gives no useful hint, so the read starts with a 64 KiB buffer, meets the end at
  // once and trims the result to nothing. That still counts as content, not as "unchanged".
  auto content = read_content(dir.write("e.bin", ""), std::nullopt);
  ASSERT_TRUE(content.ok());
  ASSERT_TRUE(content->has_value());
  EXPECT_EQ(file_content_json(**content), R"({"revision":"bd60acb658c79e45","bytes":[]})");
}

TEST(ReadContent, OperatingSystemErrors) {
  TempDir dir;
  auto missing = read_content(dir.path() / "gone.bin", std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // Opening a directory read-only succeeds; the error comes from the later read().
  auto directory = read_content(dir.path(), std::nullopt);
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
}

TEST(ReadContent, SizeLimitIsSixtyFourMebibytesInclusive) {
  TempDir dir;
  const fs::path file = dir.path() / "big.bin";
  // resize_file() needs an existing file, so an empty one is created first.
  dir.write("big.bin", "");
  // Sparse files: the content is zeros, cheap to make.
  fs::resize_file(file, kMaxWatchedFileBytes);
  auto exact = read_content(file, std::nullopt);
  ASSERT_TRUE(exact.ok()) << exact.error();
  ASSERT_TRUE(exact->has_value());
  // The buffer is one byte larger than the file, so the end is seen without growing it, and
  // 67108864 bytes do not exceed the limit.
  EXPECT_EQ((*exact)->bytes.size(), kMaxWatchedFileBytes);

  // The read stops at its cap of 67108865 bytes, one more than allowed, which is enough to refuse
  // the file however long it is.
  fs::resize_file(file, kMaxWatchedFileBytes + 1);
  auto over = read_content(file, std::nullopt);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "Watched files must not exceed 64 MiB.");
}

TEST(Json, FileContentAndSelectedFile) {
  EXPECT_EQ(file_content_json(FileContent{"4aa3e4b34416e6c9", testing::text_bytes("abc")}),
            R"({"revision":"4aa3e4b34416e6c9","bytes":[97,98,99]})");
  EXPECT_EQ(selected_file_json(1, "/tmp/fw/app.elf"),
            R"({"id":1,"name":"app.elf","path":"/tmp/fw/app.elf"})");
  // A path that is not UTF-8 keeps its bytes for opening but is shown with U+FFFD.
  EXPECT_EQ(selected_file_json(7, "/tmp/\xff.bin"),
            "{\"id\":7,\"name\":\"\xef\xbf\xbd.bin\",\"path\":\"/tmp/\xef\xbf\xbd.bin\"}");
  // The root keeps its single slash when trailing separators are stripped, and nothing follows
  // that slash, so the name is empty while the path is still shown.
  EXPECT_EQ(selected_file_json(2, "/"), R"({"id":2,"name":"","path":"/"})");
}

}  // namespace
}  // namespace celqor
