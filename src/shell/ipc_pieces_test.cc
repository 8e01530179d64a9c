/*
 * Checks the piece header parser, the joining of uploads, the handing out of held answers and the
 * byte bound that uploads and answers share. Tables of cases drive the parser, the mismatched
 * pieces and the question whether a new upload fits; single tests cover the rest. Each test builds
 * its own HeldBytes before the Uploads or HeldAnswers that refer to it, so the room outlives them.
 * Many tests end by expecting used() to be 0, which shows that every reservation made on the way
 * was given back.
 */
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
  // Both sides lack a value here, since the assertion above has matched them, so no fields are
  // left to compare.
  if (!tag) return;
  EXPECT_EQ(tag->upload, GetParam().tag->upload);
  EXPECT_EQ(tag->index, GetParam().tag->index);
  EXPECT_EQ(tag->count, GetParam().tag->count);
}

// The third field runs to the end of the text, so FourFields and TrailingSpace offer "3 1" and "3
// " as a number, while DoubleSpace offers an empty second field. Overflow is 2^64, one more than
// uint64_t holds. IndexAtCount and NoPieces parse as numbers and fail only on index < count.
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

// Pieces before the last need not be full: add() sets only an upper limit on their length, so two
// bytes, two bytes and one byte join. The last piece both completes the body and removes the
// upload with its room.
TEST(Uploads, JoinsPiecesInOrderIntoTheWholeBody) {
  HeldBytes room;
  Uploads uploads(room);
  EXPECT_EQ(uploads.add({5, 0, 3}, "cmd", BodyKind::kEnvelope, "ab").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({5, 1, 3}, "cmd", BodyKind::kEnvelope, "cd").kind, Kind::kMore);
  const Uploads::Outcome last = uploads.add({5, 2, 3}, "cmd", BodyKind::kEnvelope, "e");
  EXPECT_EQ(last.kind, Kind::kComplete);
  EXPECT_EQ(last.body, "abcde");
  EXPECT_EQ(uploads.held(), 0u);
  EXPECT_EQ(room.used(), 0u);
}

// Upload 2 starts after upload 1 and completes before it. Each id has its own entry with its own
// command, kind and next index, so finishing one leaves the other where it was.
TEST(Uploads, InterleavedUploadsStayApart) {
  HeldBytes room;
  Uploads uploads(room);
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
  // Bytes in the second piece; one is enough except where the length itself is what must be
  // refused.
  size_t length = 1;
};

class UploadMismatch : public testing::TestWithParam<MismatchCase> {};

TEST_P(UploadMismatch, IsRefusedAndDropsTheUpload) {
  HeldBytes room;
  Uploads uploads(room);
  // The baseline that the cases depart from: after this, only piece 1 of 3 for "cmd" as a raw body
  // would continue upload 9. Each case changes a single one of these properties.
  ASSERT_EQ(uploads.add({9, 0, 3}, "cmd", BodyKind::kRaw, "a").kind, Kind::kMore);
  const MismatchCase& c = GetParam();
  EXPECT_EQ(uploads.add(c.second, c.command, c.kind, std::string(c.length, 'b')).kind,
            Kind::kOutOfOrder);
  EXPECT_EQ(uploads.held(), 0u);
  EXPECT_EQ(room.used(), 0u);
  // The piece that was due is refused as well now.
  EXPECT_EQ(uploads.add({9, 1, 3}, "cmd", BodyKind::kRaw, "b").kind, Kind::kOutOfOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadMismatch,
    testing::Values(MismatchCase{"SkipsAPiece", {9, 2, 3}, "cmd", BodyKind::kRaw},
                    MismatchCase{"OtherCount", {9, 1, 4}, "cmd", BodyKind::kRaw},
                    MismatchCase{"OtherCommand", {9, 1, 3}, "other", BodyKind::kRaw},
                    MismatchCase{"OtherKind", {9, 1, 3}, "cmd", BodyKind::kJson},
                    MismatchCase{
                        "LongerThanAPiece", {9, 1, 3}, "cmd", BodyKind::kRaw, kPieceBytes + 1}),
    [](const auto& info) { return info.param.name; });

TEST(Uploads, UnknownUploadIsRefused) {
  HeldBytes room;
  Uploads uploads(room);
  // Only piece 0 creates an entry, so a later piece of an id never started finds nothing to
  // continue.
  EXPECT_EQ(uploads.add({4, 1, 2}, "cmd", BodyKind::kRaw, "x").kind, Kind::kOutOfOrder);
}

// The second piece 0 reuses id 3 with another count. add() has to forget the old entry first:
// emplace on a map leaves an existing key untouched, so "stale" would otherwise stay in the body
// and the new reservation would never be given back.
TEST(Uploads, FirstPieceStartsAfresh) {
  HeldBytes room;
  Uploads uploads(room);
  ASSERT_EQ(uploads.add({3, 0, 3}, "cmd", BodyKind::kRaw, "stale").kind, Kind::kMore);
  ASSERT_EQ(uploads.add({3, 0, 2}, "cmd", BodyKind::kRaw, "new").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({3, 1, 2}, "cmd", BodyKind::kRaw, "er").body, "newer");
  EXPECT_EQ(room.used(), 0u);
}

// With a cap of 5, "abc" leaves 2 bytes, so the 3 bytes of "def" are too many and end the upload.
// The envelope shares the JSON cap, and "de" fills it to exactly 5, which is still accepted.
TEST(Uploads, JsonBodyOverItsCapIsTooLarge) {
  HeldBytes room;
  Uploads uploads(room, /*json_cap=*/5, /*raw_cap=*/100);
  ASSERT_EQ(uploads.add({1, 0, 2}, "cmd", BodyKind::kJson, "abc").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({1, 1, 2}, "cmd", BodyKind::kJson, "def").kind, Kind::kTooLarge);
  EXPECT_EQ(uploads.held(), 0u);
  EXPECT_EQ(room.used(), 0u);
  ASSERT_EQ(uploads.add({2, 0, 2}, "cmd", BodyKind::kEnvelope, "abc").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({2, 1, 2}, "cmd", BodyKind::kEnvelope, "de").body, "abcde");
}

// "abcd" leaves 1 byte under the cap, so "efgh" adds only "e" and "ijkl" adds nothing. The cut
// pieces still count as received, so the upload reaches kComplete at piece 2 instead of failing.
TEST(Uploads, RawBodyIsCutAtItsCapForTheCommandToRefuse) {
  HeldBytes room;
  Uploads uploads(room, /*json_cap=*/100, /*raw_cap=*/5);
  ASSERT_EQ(uploads.add({1, 0, 3}, "cmd", BodyKind::kRaw, "abcd").kind, Kind::kMore);
  ASSERT_EQ(uploads.add({1, 1, 3}, "cmd", BodyKind::kRaw, "efgh").kind, Kind::kMore);
  EXPECT_EQ(uploads.add({1, 2, 3}, "cmd", BodyKind::kRaw, "ijkl").body, "abcde");
}

// Sixteen uploads at once, their pieces interleaved: none is dropped for another, each joins its
// own pieces.
TEST(Uploads, ConcurrentUploadsAllComplete) {
  // The default bound is 384 MiB, and sixteen uploads of two pieces reserve at most 32 MiB, so
  // none can be refused for room.
  HeldBytes room;
  Uploads uploads(room);
  constexpr uint64_t kCalls = 16;
  for (uint64_t id = 0; id < kCalls; ++id) {
    ASSERT_EQ(uploads.add({id, 0, 2}, "cmd", BodyKind::kRaw, std::to_string(id)).kind, Kind::kMore);
  }
  EXPECT_EQ(uploads.held(), kCalls);
  for (uint64_t id = 0; id < kCalls; ++id) {
    EXPECT_EQ(uploads.add({id, 1, 2}, "cmd", BodyKind::kRaw, "/").body, std::to_string(id) + "/");
  }
  EXPECT_EQ(room.used(), 0u);
}

// Makes bytes that differ from one piece to the next, so a repeated or swapped piece shows in a
// comparison. i * 7 alone repeats every 256 bytes and would look the same at each piece boundary;
// i / 251 shifts it, giving 0 at offset 0 but 81 at kPieceBytes (1048576 / 251 = 4177, and 4177
// mod 256 = 81).
std::string counting(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 + i / 251);
  return out;
}

TEST(HeldAnswers, HandsOutTheRestInPiecesThenForgetsIt) {
  const std::string body = counting(2 * kPieceBytes + 12345);
  HeldBytes room;
  HeldAnswers answers(room);
  // A copy, because hold() moves the text out of its argument and the original is needed for the
  // comparison at the end.
  std::string held = body;
  const uint64_t id = answers.hold(held).value();
  std::string joined = body.substr(0, kPieceBytes);  // the caller's first piece
  std::vector<size_t> sizes;
  // The loop ends because the answer is erased along with its last piece, so the call after that
  // finds no entry and returns nullopt.
  while (std::optional<std::string> piece = answers.next_piece(id)) {
    sizes.push_back(piece->size());
    joined += *piece;
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{kPieceBytes, 12345}));
  EXPECT_EQ(joined, body);
  EXPECT_EQ(answers.held(), 0u);
  EXPECT_EQ(room.used(), 0u);
}

TEST(HeldAnswers, UnknownIdHasNoPiece) {
  HeldBytes room;
  HeldAnswers answers(room);
  // Ids start at 1, so this is the id the first held answer would get; it has no piece until
  // hold() gives it out.
  EXPECT_FALSE(answers.next_piece(1).has_value());
}

TEST(HeldAnswers, AnswersThatFitAreAllHeld) {
  HeldBytes room;
  HeldAnswers answers(room);
  std::vector<uint64_t> ids;
  for (char c = 'a'; c < 'a' + 16; ++c) {
    // One byte longer than a piece, so after the caller's first piece a single letter is left.
    // That letter tells which answer a piece came from, and fetching it releases the whole body's
    // room.
    std::string body(kPieceBytes + 1, c);
    ids.push_back(answers.hold(body).value());
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(answers.next_piece(ids[i]), std::string(1, static_cast<char>('a' + i)));
  }
  EXPECT_EQ(room.used(), 0u);
}

// An answer that does not fit stays with the caller, whole, and takes nothing.
TEST(HeldAnswers, AnAnswerThatDoesNotFitIsLeftToTheCaller) {
  // The first answer takes two of the three pieces of room. One piece remains, and the second body
  // is 2 bytes longer than that.
  HeldBytes room(3 * kPieceBytes);
  HeldAnswers answers(room);
  std::string first = counting(2 * kPieceBytes);
  ASSERT_TRUE(answers.hold(first).has_value());
  const std::string body = counting(kPieceBytes + 2);
  std::string second = body;
  // hold() asks for room before it moves the body, which is why a refusal leaves the string
  // unchanged for the caller to send whole.
  EXPECT_FALSE(answers.hold(second).has_value());
  EXPECT_EQ(second, body);
  EXPECT_EQ(answers.held(), 1u);
  EXPECT_EQ(room.used(), 2 * kPieceBytes);
}

// One bound covers uploads being joined and answers being fetched: what each leaves held decides
// whether a new upload of two pieces fits beside it, and whatever ends gives its room back. The
// bound is four pieces.
struct RoomCase {
  const char* name;
  // Sets up what is held before the new upload arrives. The lambdas of the cases capture nothing,
  // so they convert to this plain function pointer.
  void (*before)(Uploads&, HeldAnswers&);
  Kind expected;
};

// Starts uploads 1 to `n`, two pieces each.
void start_uploads(Uploads& uploads, uint64_t n) {
  // Each upload reserves two pieces although its first piece is one byte, so two of them fill the
  // room of HeldRoom. A failed ASSERT_ returns from this helper only, not from the test that
  // called it.
  for (uint64_t id = 1; id <= n; ++id) {
    ASSERT_EQ(uploads.add({id, 0, 2}, "cmd", BodyKind::kJson, "[").kind, Kind::kMore);
  }
}

// The whole body counts against the room, including the first piece that the caller would already
// have sent.
void hold_answer(HeldAnswers& answers, size_t bytes) {
  std::string body(bytes, 'x');
  ASSERT_TRUE(answers.hold(body).has_value());
}

class HeldRoom : public testing::TestWithParam<RoomCase> {};

TEST_P(HeldRoom, DecidesWhetherANewUploadFits) {
  HeldBytes room(4 * kPieceBytes);
  // The JSON cap is far above two pieces, so a two-piece JSON upload reserves its full two. The
  // raw cap is half a piece, so a raw upload reserves that half whatever its count.
  Uploads uploads(room, /*json_cap=*/100 * kPieceBytes, /*raw_cap=*/kPieceBytes / 2);
  HeldAnswers answers(room);
  GetParam().before(uploads, answers);
  const size_t used = room.used();
  // Id 99 is used by none of the cases, so piece 0 replaces nothing and the result depends only on
  // the room left: two of the four pieces must be free.
  const Uploads::Outcome outcome = uploads.add({99, 0, 2}, "new", BodyKind::kJson, "[");
  EXPECT_EQ(outcome.kind, GetParam().expected);
  if (outcome.kind == Kind::kNoRoom) {
    // Refused before anything is taken; the uploads already held go on.
    EXPECT_EQ(room.used(), used);
    // The refused first piece left no entry behind, so its successor has nothing to continue.
    EXPECT_EQ(uploads.add({99, 1, 2}, "new", BodyKind::kJson, "]").kind, Kind::kOutOfOrder);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldRoom,
    testing::Values(
        RoomCase{"NothingHeld", [](Uploads&, HeldAnswers&) {}, Kind::kMore},
        RoomCase{"TwoUploadsInProgress", [](Uploads& u, HeldAnswers&) { start_uploads(u, 2); },
                 Kind::kNoRoom},
        RoomCase{"OneUploadInProgress", [](Uploads& u, HeldAnswers&) { start_uploads(u, 1); },
                 Kind::kMore},
        RoomCase{"AnUploadFinished",
                 [](Uploads& u, HeldAnswers&) {
                   start_uploads(u, 2);
                   // Completing upload 1 returns its two pieces while upload 2 keeps its own,
                   // which leaves exactly enough for the new one.
                   ASSERT_EQ(u.add({1, 1, 2}, "cmd", BodyKind::kJson, "]").kind, Kind::kComplete);
                 },
                 Kind::kMore},
        RoomCase{
            "AnUploadRefusedOutOfOrder",
            [](Uploads& u, HeldAnswers&) {
              start_uploads(u, 2);
              // A piece naming another command drops upload 1, and its room must come back just as
              // on completion.
              ASSERT_EQ(u.add({1, 1, 2}, "other", BodyKind::kJson, "]").kind, Kind::kOutOfOrder);
            },
            Kind::kMore},
        RoomCase{
            "AnUploadWithAPieceTooLong",
            [](Uploads& u, HeldAnswers&) {
              start_uploads(u, 2);
              // A single byte over the limit; the tag, command and kind are all those due, so only
              // the length can cause the refusal.
              const std::string longer(kPieceBytes + 1, ' ');
              ASSERT_EQ(u.add({1, 1, 2}, "cmd", BodyKind::kJson, longer).kind, Kind::kOutOfOrder);
            },
            Kind::kMore},
        RoomCase{"AnUploadForgotten",
                 [](Uploads& u, HeldAnswers&) {
                   start_uploads(u, 2);
                   u.forget(2);
                 },
                 Kind::kMore},
        RoomCase{"UploadsCleared",
                 [](Uploads& u, HeldAnswers&) {
                   start_uploads(u, 2);
                   u.clear();
                 },
                 Kind::kMore},
        // An upload takes room for no more than its kind's cap.
        RoomCase{"RawUploadsTakeTheirCap",
                 [](Uploads& u, HeldAnswers&) {
                   for (uint64_t id = 1; id <= 4; ++id) {
                     // Fifty pieces would far exceed the room, but each upload reserves only the
                     // raw cap of half a piece. Four of them take two pieces and leave two.
                     ASSERT_EQ(u.add({id, 0, 50}, "cmd", BodyKind::kRaw, "a").kind, Kind::kMore);
                   }
                 },
                 Kind::kMore},
        RoomCase{"AnAnswerHeld", [](Uploads&, HeldAnswers& a) { hold_answer(a, 3 * kPieceBytes); },
                 Kind::kNoRoom},
        RoomCase{"AnAnswerFetched",
                 [](Uploads&, HeldAnswers& a) {
                   hold_answer(a, 3 * kPieceBytes);
                   // A new HeldAnswers gives its first answer id 1. Two calls return the second
                   // and third pieces, and the room of all three comes back with the last one, not
                   // piece by piece.
                   while (a.next_piece(1)) {
                   }
                 },
                 Kind::kMore},
        RoomCase{"AnswersCleared",
                 [](Uploads&, HeldAnswers& a) {
                   hold_answer(a, 3 * kPieceBytes);
                   // Clearing returns the full three pieces although no piece after the first was
                   // fetched.
                   a.clear();
                 },
                 Kind::kMore}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace celqor::shell
