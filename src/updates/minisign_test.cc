/*
 * Checks how minisign keys and signature files are parsed, using texts built from filler bytes.
 * Helpers lay out the binary fields and encode them, and each table row gives a text with the
 * exact reason expected, or none when it must parse. No signature is verified here, so the filler
 * need not be a real key or signature.
 */
#include "updates/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

namespace celqor {
namespace {

std::string b64(const std::string& bytes) {
  // The encoded length counts the terminating NUL: 42 bytes need 57 characters here, and 56 remain
  // after the resize.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Key bytes: two algorithm letters, 8-byte key id, 32-byte key.
std::string key_bytes(const char* algorithm) {
  // Each field has its own filler value, so a copy from the wrong offset would show in the parsed
  // result.
  return std::string(algorithm, 2) + std::string(8, '\x11') + std::string(32, '\x22');
}

struct KeyCase {
  const char* name;
  std::string text;
  std::string error;  // "" = parses
};

class KeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, Parses) {
  // Goes through the entry point that tries both forms, so bare keys and key-file texts share one
  // table.
  auto key = parse_minisign_key(GetParam().text);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(key.ok()) << key.error();
    // The first byte of the id and the last byte of the key lie at the outer ends of the copied
    // ranges.
    EXPECT_EQ(key->key_id[0], 0x11);
    EXPECT_EQ(key->key[31], 0x22);
  } else {
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), GetParam().error);
  }
}

// The wrong identifier "Xd" gives two different reasons: alone it has no second line and ends as
// an encoding error, while on the second line of a file text it reaches the algorithm check.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeyTest,
    testing::Values(
        KeyCase{"BareLegacyId", b64(key_bytes("Ed")), ""},
        KeyCase{"BarePrehashedId", b64(key_bytes("ED")), ""},
        KeyCase{"FileTextLf", "untrusted comment: k\n" + b64(key_bytes("Ed")) + "\n", ""},
        KeyCase{"FileTextCrLfExtraLines",
                "untrusted comment: k\r\n" + b64(key_bytes("Ed")) + "\r\nmore\r\n", ""},
        KeyCase{"Empty", "", std::string(kMinisignEncodingReason)},
        // One line with a wrong identifier: the key-file attempt (no second line) decides.
        KeyCase{"BareWrongAlgorithm", b64(key_bytes("Xd")), std::string(kMinisignEncodingReason)},
        KeyCase{"FileTextWrongAlgorithm", "c\n" + b64(key_bytes("Xd")) + "\n",
                std::string(kMinisignAlgorithmReason)},
        // 41 bytes decoded instead of 42.
        KeyCase{"ShortKey", b64(key_bytes("Ed").substr(0, 41)),
                std::string(kMinisignEncodingReason)},
        KeyCase{"NotBase64", "c\n!!!!\n", std::string(kMinisignEncodingReason)}),
    [](const auto& info) { return std::string(info.param.name); });

std::string signature_line(const char* algorithm) {
  // 2 + 8 + 64 = 74 bytes, the length the parser demands of the second line.
  return b64(std::string(algorithm, 2) + std::string(8, '\x11') + std::string(64, '\x33'));
}

struct SignatureCase {
  const char* name;
  std::string text;
  // Empty when the text must parse, as in KeyCase.
  std::string error;
};

class SignatureTest : public testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, Parses) {
  auto signature = parse_minisign_signature(GetParam().text);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(signature.ok()) << signature.error();
    // With CR LF line ends this also shows that the CR does not end up in the comment.
    EXPECT_EQ(signature->trusted_comment, "t");
  } else {
    ASSERT_FALSE(signature.ok());
    EXPECT_EQ(signature.error(), GetParam().error);
  }
}

// The parser checks only that this line decodes to 64 bytes, so any value will do.
const std::string kGlobal = b64(std::string(64, '\x44'));

// Each failing row breaks one thing and keeps the lines before it valid, so the parser reaches the
// check meant. "EX" has a valid first letter, which shows that the second is checked too, and the
// 63-byte global signature is one byte short.
INSTANTIATE_TEST_SUITE_P(
    Texts, SignatureTest,
    testing::Values(
        SignatureCase{"Complete",
                      "u\n" + signature_line("ED") + "\ntrusted comment: t\n" + kGlobal + "\n", ""},
        SignatureCase{"CrLfNoFinalLineEnd",
                      "u\r\n" + signature_line("Ed") + "\r\ntrusted comment: t\r\n" + kGlobal, ""},
        SignatureCase{"CutAfterSecondLine", "u\n" + signature_line("ED") + "\n",
                      std::string(kMinisignEncodingReason)},
        SignatureCase{"TrustedCommentPrefixMissing",
                      "u\n" + signature_line("ED") + "\ncomment: t\n" + kGlobal + "\n",
                      std::string(kMinisignEncodingReason)},
        SignatureCase{"GlobalSignatureShort",
                      "u\n" + signature_line("ED") + "\ntrusted comment: t\n" +
                          b64(std::string(63, 'x')) + "\n",
                      std::string(kMinisignEncodingReason)},
        SignatureCase{"UnknownAlgorithm",
                      "u\n" + signature_line("EX") + "\ntrusted comment: t\n" + kGlobal + "\n",
                      std::string(kMinisignAlgorithmReason)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace celqor
