/*
 * Checks how a suggested download name becomes a file name, how copy numbers are put into it and
 * how a free destination is found. The taken-check is passed in as a function, so these tests
 * decide which paths exist and touch no file system. The long-name tests work at the 255-byte
 * limit, where cutting and numbering meet.
 */
#include "shell/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace celqor::shell {
namespace {

struct NameCase {
  const char* name;
  // A std::string and not a C string, because one case has a NUL byte in its middle and is built
  // with its length, 9.
  std::string suggested;
  std::string safe;
};

class SafeFileName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeFileName, Sanitises) {
  EXPECT_EQ(safe_file_name(GetParam().suggested), GetParam().safe);
}

// Two routes lead to "download": ".." loses all its dots, and "exports/" has nothing after its
// last separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileName,
    testing::Values(
        NameCase{"Plain", "metrics.csv", "metrics.csv"},
        NameCase{"KeepsSpacesAndUnicode", "Bericht für Ärger.md", "Bericht für Ärger.md"},
        NameCase{"DropsUnixDirectories", "../../etc/passwd", "passwd"},
        NameCase{"DropsWindowsDirectories", "..\\..\\boot.ini", "boot.ini"},
        NameCase{"ReplacesRefusedCharacters", "a:b*c?d\"e<f>g|h.txt", "a_b_c_d_e_f_g_h.txt"},
        NameCase{"ReplacesControlCharacters", std::string("a\nb\0c.csv", 9), "a_b_c.csv"},
        NameCase{"NoHiddenFile", ".bashrc", "bashrc"}, NameCase{"DotDotAlone", "..", "download"},
        NameCase{"TrailingDotsAndSpaces", "report. . ", "report"},
        NameCase{"Empty", "", "download"}, NameCase{"OnlyADirectory", "exports/", "download"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(SafeFileName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  // 200 two-byte characters: 400 bytes, cut to at most 255 without splitting a character.
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "é";
  // The name is 400 + 16 = 416 bytes. Only ".json" (5 bytes) counts as the extension, so the stem
  // is cut to 250 bytes, 125 whole characters, and ".speedscope" goes with the rest of the stem.
  const std::string safe = safe_file_name(stem + ".speedscope.json");
  EXPECT_LE(safe.size(), 255u);
  EXPECT_TRUE(safe.ends_with("é.json")) << safe;
}

struct NumberCase {
  const char* name;
  const char* input;
  unsigned n;
  const char* output;
};

class NumberedName : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberedName, PutsTheNumberBeforeTheExtension) {
  EXPECT_EQ(numbered_name(GetParam().input, GetParam().n), GetParam().output);
}

// Only the last dot starts an extension, so "trace.chrome.json" is numbered after "chrome"; a name
// whose only dot leads it is numbered at its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberedName,
    testing::Values(NumberCase{"WithExtension", "name.ext", 1, "name (1).ext"},
                    NumberCase{"LastDotOnly", "trace.chrome.json", 2, "trace.chrome (2).json"},
                    NumberCase{"NoExtension", "README", 3, "README (3)"},
                    NumberCase{"LeadingDotIsNoExtension", ".profproj", 1, ".profproj (1)"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

TEST(UniqueDestination, NeverPicksATakenName) {
  const std::set<std::string> taken = {"/d/celqor.profproj", "/d/celqor (1).profproj"};
  auto is_taken = [&](const std::filesystem::path& p) { return taken.count(p.string()) > 0; };
  // The plain name and copy 1 are taken, so the search stops at copy 2. The second call shows that
  // a free name stays unnumbered.
  EXPECT_EQ(unique_destination("/d", "celqor.profproj", is_taken), "/d/celqor (2).profproj");
  EXPECT_EQ(unique_destination("/d", "fresh.csv", is_taken), "/d/fresh.csv");
}

TEST(UniqueDestination, NumberedNamesStayWithinTheNameLimit) {
  const std::string name = std::string(251, 'n') + ".csv";  // exactly 255 bytes
  // Only the unnumbered name is taken, so the first numbered candidate is the answer.
  auto first_free = [&](const std::filesystem::path& p) { return p.filename() == name; };
  const std::filesystem::path got = unique_destination("/d", name, first_free);
  // Adding " (1)" would make 259 bytes, 4 too many, so the stem shrinks from 251 to 247 and the
  // result is 247 + 4 + 4 = 255 again.
  EXPECT_LE(got.filename().string().size(), 255u);
  EXPECT_TRUE(got.filename().string().ends_with(" (1).csv")) << got;
}

TEST(UniqueDestination, GivesUpInsteadOfLoopingForever) {
  // The plain name and copies 1 to 9999 are all refused; the loop then ends with the empty path.
  EXPECT_EQ(unique_destination("/d", "x", [](const std::filesystem::path&) { return true; }),
            std::filesystem::path());
}

}  // namespace
}  // namespace celqor::shell
