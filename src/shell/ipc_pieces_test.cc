#include "shell/ipc_pieces.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace celqor::shell {
namespace {

struct TagCase {
  const char* name;
  const char* text;
  std::optional<PieceTag> tag;
};

class PieceTags : public testing::TestWithParam<TagCase> {};

TEST_P(PieceTags, Parse) {
  const std::optional<PieceTag> tag = parse_piece_tag(GetParam().text);
  ASSERT_EQ(tag.has_value(), GetParam().tag.has_value());
  if (!tag) return;
  EXPECT_EQ(tag->upload, GetParam().tag->upload);
  EXPECT_EQ(tag->index, GetParam().tag->index);
  EXPECT_EQ(tag->count, GetParam().tag->count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PieceTags,
    testing::Values(
        TagCase{"First", "7 0 3", PieceTag{7, 0, 3}}, TagCase{"Last", "0 2 3", PieceTag{0, 2, 3}},
        TagCase{"IndexAtCount", "7 3 3", std::nullopt}, TagCase{"NoPieces", "7 0 0", std::nullopt},
        TagCase{"TwoFields", "7 0", std::nullopt}, TagCase{"FourFields", "7 0 3 1", std::nullopt},
        TagCase{"DoubleSpace", "7  0 3", std::nullopt},
        TagCase{"TrailingSpace", "7 0 3 ", std::nullopt},
        TagCase{"LeadingZero", "07 0 3", std::nullopt}, TagCase{"Negative", "7 -1 3", std::nullopt},
        TagCase{"Overflow", "18446744073709551616 0 3", std::nullopt},
        TagCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

using Kind = Uploads::Outcome::Kind;

TEST(Uploads, JoinsPiecesInOrderIntoTheWholeBody) {
  Uploads uploads;
  EXPECT_EQ(uploads.add({5, 0, 3}, "cmd", BodyKind::kEnvelope, "ab").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({5, 1, 3}, "cmd", BodyKind::kEnvelope, "cd").kind, Kind::kMore);
  const Uploads::Outcome last = uploads.add({5, 2, 3}, "cmd", BodyKind::kEnvelope, "e");
  EXPECT_EQ(last.kind, Kind::kComplete);
  EXPECT_EQ(last.body, "abcde");
  EXPECT_EQ(uploads.held(), 0u);
}

TEST(Uploads, InterleavedUploadsStayApart) {
  Uploads uploads;
  EXPECT_EQ(uploads.add({1, 0, 2}, "a", BodyKind::kRaw, "1").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({2, 0, 2}, "b", BodyKind::kJson, "[").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({2, 1, 2}, "b", BodyKind::kJson, "]").body, "[]");
  EXPECT_EQ(uploads.add({1, 1, 2}, "a", BodyKind::kRaw, "2").body, "12");
}

// A piece that does not continue its upload ends it: the command never runs on a body with a hole
// or with another call's bytes.
struct MismatchCase {
  const char* name;
  PieceTag second;
  const char* command;
  BodyKind kind;
};

class UploadMismatch : public testing::TestWithParam<MismatchCase> {};

TEST_P(UploadMismatch, IsRefusedAndDropsTheUpload) {
  Uploads uploads;
  ASSERT_EQ(uploads.add({9, 0, 3}, "cmd", BodyKind::kRaw, "a").kind, Kind::kMore);
  const MismatchCase& c = GetParam();
  EXPECT_EQ(uploads.add(c.second, c.command, c.kind, "b").kind, Kind::kOutOfOrder);
  EXPECT_EQ(uploads.held(), 0u);
  // The piece that was due is refused as well now.
  EXPECT_EQ(uploads.add({9, 1, 3}, "cmd", BodyKind::kRaw, "b").kind, Kind::kOutOfOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadMismatch,
    testing::Values(MismatchCase{"SkipsAPiece", {9, 2, 3}, "cmd", BodyKind::kRaw},
                    MismatchCase{"OtherCount", {9, 1, 4}, "cmd", BodyKind::kRaw},
                    MismatchCase{"OtherCommand", {9, 1, 3}, "other", BodyKind::kRaw},
                    MismatchCase{"OtherKind", {9, 1, 3}, "cmd", BodyKind::kJson}),
    [](const auto& info) { return info.param.name; });

TEST(Uploads, UnknownUploadIsRefused) {
  Uploads uploads;
  EXPECT_EQ(uploads.add({4, 1, 2}, "cmd", BodyKind::kRaw, "x").kind, Kind::kOutOfOrder);
}

TEST(Uploads, FirstPieceStartsAfresh) {
  Uploads uploads;
  ASSERT_EQ(uploads.add({3, 0, 3}, "cmd", BodyKind::kRaw, "stale").kind, Kind::kMore);
  ASSERT_EQ(uploads.add({3, 0, 2}, "cmd", BodyKind::kRaw, "new").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({3, 1, 2}, "cmd", BodyKind::kRaw, "er").body, "newer");
}

TEST(Uploads, JsonBodyOverItsCapIsTooLarge) {
  Uploads uploads(/*json_cap=*/5, /*raw_cap=*/100);
  ASSERT_EQ(uploads.add({1, 0, 2}, "cmd", BodyKind::kJson, "abc").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({1, 1, 2}, "cmd", BodyKind::kJson, "def").kind, Kind::kTooLarge);
  EXPECT_EQ(uploads.held(), 0u);
  ASSERT_EQ(uploads.add({2, 0, 2}, "cmd", BodyKind::kEnvelope, "abc").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({2, 1, 2}, "cmd", BodyKind::kEnvelope, "de").body, "abcde");
}

TEST(Uploads, RawBodyIsCutAtItsCapForTheCommandToRefuse) {
  Uploads uploads(/*json_cap=*/100, /*raw_cap=*/5);
  ASSERT_EQ(uploads.add({1, 0, 3}, "cmd", BodyKind::kRaw, "abcd").kind, Kind::kMore);
  ASSERT_EQ(uploads.add({1, 1, 3}, "cmd", BodyKind::kRaw, "efgh").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({1, 2, 3}, "cmd", BodyKind::kRaw, "ijkl").body, "abcde");
}

TEST(Uploads, ANewUploadBeyondTheLimitDropsTheOldest) {
  Uploads uploads;
  for (uint64_t id = 0; id <= Uploads::kMaxHeld; ++id) {
    ASSERT_EQ(uploads.add({id, 0, 2}, "cmd", BodyKind::kRaw, "a").kind, Kind::kMore);
  }
  EXPECT_EQ(uploads.held(), Uploads::kMaxHeld);
  EXPECT_EQ(uploads.add({0, 1, 2}, "cmd", BodyKind::kRaw, "b").kind, Kind::kOutOfOrder);
  EXPECT_EQ(uploads.add({1, 1, 2}, "cmd", BodyKind::kRaw, "b").body, "ab");
}

std::string counting(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 + i / 251);
  return out;
}

TEST(HeldAnswers, HandsOutTheRestInPiecesThenForgetsIt) {
  const std::string body = counting(2 * kPieceBytes + 12345);
  HeldAnswers answers;
  const uint64_t id = answers.hold(body);
  std::string joined = body.substr(0, kPieceBytes);  // the caller's first piece
  std::vector<size_t> sizes;
  while (std::optional<std::string> piece = answers.next_piece(id)) {
    sizes.push_back(piece->size());
    joined += *piece;
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{kPieceBytes, 12345}));
  EXPECT_EQ(joined, body);
  EXPECT_EQ(answers.held(), 0u);
}

TEST(HeldAnswers, UnknownIdHasNoPiece) {
  HeldAnswers answers;
  EXPECT_FALSE(answers.next_piece(1).has_value());
}

TEST(HeldAnswers, HoldingBeyondTheLimitDropsTheOldest) {
  HeldAnswers answers;
  std::vector<uint64_t> ids;
  for (size_t i = 0; i <= HeldAnswers::kMaxHeld; ++i) {
    ids.push_back(answers.hold(std::string(kPieceBytes + 1, static_cast<char>('a' + i))));
  }
  EXPECT_EQ(answers.held(), HeldAnswers::kMaxHeld);
  EXPECT_FALSE(answers.next_piece(ids.front()).has_value());
  EXPECT_EQ(answers.next_piece(ids.back()),
            std::string(1, static_cast<char>('a' + ids.size() - 1)));
}

}  // namespace
}  // namespace celqor::shell
