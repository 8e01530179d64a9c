/*
 * Checks verify_offline_bundle against real files: a MinisignTool writes an installer and signs
 * it, a case may then alter a file, a path or the key, and the outcome is compared with the JSON
 * report or the exact error text. Each parameterized suite shares one tool and its generated keys
 * through a static pointer, so cases are kept apart by their file names. Signing has to come
 * before the alteration, since the signature must cover the original bytes. The closing test takes
 * the command table route instead, with a null key.
 */
#include "updates/offline_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/command.h"
#include "testing/minisign_tool.h"
#include "testing/test_platform.h"
#include "updates/updates_commands.h"

namespace celqor {
namespace {

using testing::MinisignTool;
namespace fs = std::filesystem;

// One verification scenario: an installer "payload-bytes" signed by key "main" (legacy or
// prehashed), then `mutate` edits the files or picks the key argument.
struct Scenario {
  // A reference to the suite's tool, so a mutator rewrites files in the directory where the
  // scenario created them.
  MinisignTool& tool;
  fs::path installer;
  fs::path sig;
  // Starts as the base64 key of "main" in the test body; a mutator may put another key's text, a
  // whole key file or an empty string here.
  std::optional<std::string> key;  // expectedPubkeyStr
};

struct BundleCase {
  const char* name;
  bool legacy;
  std::function<void(Scenario&)> mutate;
  std::string expected;  // "" = verified; else the error text ({installer} and {sig} replaced)
};

// Keys are generated once for the suite, because each case builds a new fixture object. The
// pointer is static for that reason, and "other" exists for the case that verifies with a key that
// did not sign.
class OfflineBundleTest : public ::testing::TestWithParam<BundleCase> {
 protected:
  static void SetUpTestSuite() {
    tool_ = new MinisignTool();
    ASSERT_TRUE(tool_->generate("main"));
    ASSERT_TRUE(tool_->generate("other"));
  }
  static void TearDownTestSuite() {
    delete tool_;
    tool_ = nullptr;
  }
  static MinisignTool* tool_;
};
MinisignTool* OfflineBundleTest::tool_ = nullptr;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the search text
  // does not loop. With "a\nb" and "\n" to "\r\n", the match at 1 is replaced and the search goes
  // on at 3, past the new "\n".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST_P(OfflineBundleTest, Verifies) {
  const BundleCase& c = GetParam();
  const std::string base = std::string(c.name);
  // The case name becomes the file name, which keeps cases from overwriting each other in the
  // shared directory.
  Scenario s{*tool_, tool_->write(base + ".bin", "payload-bytes"), {}, std::nullopt};
  ASSERT_TRUE(tool_->sign("main", s.installer, c.legacy));
  s.sig = s.installer.string() + ".minisig";
  s.key = tool_->public_key_base64("main");
  // A case declared with nullptr holds an empty std::function, which tests false, so its files are
  // verified as signed.
  if (c.mutate) c.mutate(s);

  auto result = verify_offline_bundle(s.installer.string(), s.sig.string(), s.key, "");
  if (c.expected.empty()) {
    ASSERT_TRUE(result.ok()) << result.error();
    // The 13 is the length of "payload-bytes", the content written above.
    EXPECT_EQ(
        offline_bundle_validation_json(*result),
        R"({"valid":true,"installer_bytes":13,"message":"Offline update bundle signature verified successfully."})");
  } else {
    ASSERT_FALSE(result.ok());
    // The placeholders are filled from the scenario after the mutation, so the expected text names
    // the path that was really passed, including any NUL byte a case appended.
    EXPECT_EQ(result.error(),
              replace_all(replace_all(c.expected, "{installer}", s.installer.string()), "{sig}",
                          s.sig.string()));
  }
}

// Changed installer bytes and an edited trusted comment both end in this text, so the message does
// not tell which of the two signatures failed.
const std::string kMismatch =
    "Minisign signature verification failed: The signature verification failed";

// A case without expected text must verify. The rest change one input and pin the full message, so
// rewording an error in the verifier breaks the matching case here.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineBundleTest,
    ::testing::Values(
        BundleCase{"Prehashed", false, nullptr, ""}, BundleCase{"Legacy", true, nullptr, ""},
        BundleCase{
            "KeyFileTextWithCrLf", false,
            [](Scenario& s) { s.key = replace_all(s.tool.public_key_file("main"), "\n", "\r\n"); },
            ""},
        // One byte of the installer changed after signing.
        BundleCase{
            "TamperedInstallerPrehashed", false,
            [](Scenario& s) { s.tool.write(s.installer.filename().string(), "payload-bytez"); },
            kMismatch},
        BundleCase{
            "TamperedInstallerLegacy", true,
            [](Scenario& s) { s.tool.write(s.installer.filename().string(), "Payload-bytes"); },
            kMismatch},
        // The trusted comment is covered by the global signature.
        BundleCase{"EditedTrustedComment", false,
                   [](Scenario& s) {
                     // This relies on the tool's trusted comment holding "file:test". Without that
                     // text the replacement would change nothing, the bundle would verify and the
                     // case would fail.
                     const std::string text = MinisignTool::read(s.sig);
                     s.tool.write(s.sig.filename().string(),
                                  replace_all(text, "file:test", "file:evil"));
                   },
                   kMismatch},
        BundleCase{"OtherKey", false,
                   [](Scenario& s) { s.key = s.tool.public_key_base64("other"); },
                   "Minisign signature verification failed: The signature was created with a "
                   "different key than the one provided"},
        // Cut after the signature line: no trusted comment, no global signature.
        BundleCase{"SignatureCutAfterSecondLine", false,
                   [](Scenario& s) {
                     const std::string text = MinisignTool::read(s.sig);
                     // The inner find gives the end of the first line, and searching from one past
                     // it gives the end of the second. The cut below keeps that second line end.
                     const size_t second_end = text.find('\n', text.find('\n') + 1);
                     s.tool.write(s.sig.filename().string(), text.substr(0, second_end + 1));
                   },
                   "Invalid minisign signature format: Invalid encoding in minisign data"},
        BundleCase{"EmptyKey", false, [](Scenario& s) { s.key = ""; },
                   "Invalid updater public key format: Invalid encoding in minisign data"},
        BundleCase{"MissingInstallerSignatureNotTried", false,
                   [](Scenario& s) {
                     // Both paths are absent, yet the expected error names the installer, which
                     // fixes the order: an installer failure is reported before the signature file
                     // is.
                     s.installer = s.tool.dir() / "absent.bin";
                     s.sig = s.tool.dir() / "absent.bin.minisig";
                   },
                   "Failed to read installer file '{installer}': No such file or directory (os "
                   "error 2)"},
        BundleCase{"MissingSignature", false,
                   [](Scenario& s) { s.sig = s.tool.dir() / "nothing.minisig"; },
                   "Failed to read signature file '{sig}': No such file or directory (os error 2)"},
        // 0xC3 0x28 is an invalid two-byte sequence.
        BundleCase{"SignatureNotUtf8", false,
                   [](Scenario& s) { s.tool.write(s.sig.filename().string(), "x\xc3\x28\n"); },
                   "Failed to read signature file '{sig}': stream did not contain valid UTF-8"},
        BundleCase{"InstallerIsADirectory", false, [](Scenario& s) { s.installer = s.tool.dir(); },
                   "Failed to read installer file '{installer}': not a regular file"},
        // A sparse file one byte over 4 GiB is refused from its size, without reading it.
        BundleCase{"InstallerOverFourGiB", false,
                   [](Scenario& s) { fs::resize_file(s.installer, kMaxInstallerBytes + 1); },
                   "Failed to read installer file '{installer}': file is larger than 4 GiB"},
        // A NUL byte in a path is refused, never taken as the path before it (which exists here).
        BundleCase{"InstallerPathWithNul", false,
                   [](Scenario& s) { s.installer = s.installer.string() + std::string("\0x", 2); },
                   "Failed to read installer file '{installer}': file name contains a NUL byte"},
        BundleCase{"SignaturePathWithNul", false,
                   [](Scenario& s) { s.sig = s.sig.string() + std::string("\0", 1); },
                   "Failed to read signature file '{sig}': file name contains a NUL byte"},
        BundleCase{"SignatureOverOneMiB", false,
                   [](Scenario& s) { fs::resize_file(s.sig, (1u << 20) + 1); },
                   "Failed to read signature file '{sig}': file is larger than 1 MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

// Installers larger than the read buffer, in both forms: the prehashed form is checked as the file
// streams past, the legacy form over the whole file; a change anywhere, the last byte included, is
// caught, and the size answered is the file's.
struct LargeCase {
  const char* name;
  bool legacy;
  size_t size;
  // An index into the content; it must be below size.
  std::optional<size_t> flip;  // a byte changed after signing
};

class LargeInstaller : public ::testing::TestWithParam<LargeCase> {
 protected:
  static void SetUpTestSuite() {
    tool_ = new MinisignTool();
    ASSERT_TRUE(tool_->generate("main"));
  }
  static void TearDownTestSuite() {
    delete tool_;
    tool_ = nullptr;
  }
  static MinisignTool* tool_;
};
MinisignTool* LargeInstaller::tool_ = nullptr;

TEST_P(LargeInstaller, Verifies) {
  const LargeCase& c = GetParam();
  std::string content(c.size, '\0');
  // Fills the file with a varying pattern: index 1 gives 131 >> 7 = 1 and index 128 gives 131. The
  // cast keeps the low eight bits, so the pattern repeats after 32768 bytes.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 7);
  const fs::path installer = tool_->write(std::string(c.name) + ".bin", content);
  ASSERT_TRUE(tool_->sign("main", installer, c.legacy));
  if (c.flip) {
    // Flipping the lowest bit always yields a different byte. The file is rewritten under the same
    // name after signing, so the signature still belongs to the old content.
    content[*c.flip] ^= 1;
    tool_->write(std::string(c.name) + ".bin", content);
  }
  auto result = verify_offline_bundle(installer.string(), installer.string() + ".minisig",
                                      tool_->public_key_base64("main"), "");
  if (c.flip) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kMismatch);
  } else {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->installer_bytes, c.size);
  }
}

// The size (3 << 20) + 5 is 3145733 bytes, so the flipped index 3145732 is the last byte. The
// legacy case changes index 0, the other end of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, LargeInstaller,
    ::testing::Values(LargeCase{"PrehashedSeveralBuffers", false, (3u << 20) + 5, std::nullopt},
                      LargeCase{"PrehashedLastByteChanged", false, (3u << 20) + 5, (3u << 20) + 4},
                      LargeCase{"PrehashedExactlyOneBuffer", false, 1u << 20, std::nullopt},
                      LargeCase{"LegacySeveralBuffers", true, (2u << 20) + 1, std::nullopt},
                      LargeCase{"LegacyFirstByteChanged", true, (2u << 20) + 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A null expectedPubkeyStr must select the built-in key. No signature by that key is needed,
// because the test stops at the missing signature file.
TEST(OfflineBundleCommand, UsesTheBuiltInKeyWhenNoneIsGiven) {
  MinisignTool tool;
  const fs::path installer = tool.write("setup.bin", "x");
  CommandTable table;
  UpdatesState state;
  register_updates_commands(table, state);
  TestPlatform platform;
  // The path is pasted into the JSON unescaped, so it must hold no quote or backslash.
  const Request request =
      Request::json(R"({"installerPath":")" + installer.string() +
                    R"(","sigPath":"/nonexistent.minisig","expectedPubkeyStr":null})");
  CallContext context{"updates_verify_offline_bundle", request, platform};
  auto answer = table.find("updates_verify_offline_bundle")->handler(context);
  // The built-in key parses, so the failure is the missing signature file, not the key.
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "Failed to read signature file '/nonexistent.minisig': No such file or "
            "directory (os error 2)");
  // A minisign public key is 42 bytes (2 of algorithm, 8 of key id, 32 of key), which base64
  // writes as 56 characters.
  EXPECT_EQ(builtin_offline_bundle_key().size(), 56u);
}

}  // namespace
}  // namespace celqor
