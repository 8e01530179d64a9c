/*
 * Runs the three registered commands through a command driver and compares their answers with
 * direct calls of the decoder on the same bytes, so the subject here is argument reading and the
 * form of the answer rather than the decoding rules. The parameterised tests share one small
 * stream and run with CRC checking on and off. The remaining tests leave out a required key and
 * expect the exact refusal text. Each driver needs the commands registered on its table before the
 * first call.
 */
#include "stream_decoder/stream_decoder_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_decoder/stream_decoder.h"
#include "testing/command_driver.h"

namespace celqor {
namespace {

// One loose ENTER (ctx 1, delta 5, payload 0x100) and one bad-CRC frame holding an EXIT.
const std::vector<uint8_t> kStream = {1, 1, 5,    0,    0,    1,    0, 0, 'S', 'T', 'F', 'R', 0, 0,
                                      1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 2, 1, 3,   0,   0,   0,   0, 0};

std::string bytes_json(const std::vector<uint8_t>& bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

std::string args(bool verify) {
  return R"({"bytes":)" + bytes_json(kStream) + R"(,"verifyCrc":)" + (verify ? "true" : "false") +
         "}";
}

// The parameter is verifyCrc. With it on, the frame of kStream is rejected: its magic is skipped,
// the next 8 bytes start with 0 and pass as padding, and the EXIT is found as a loose event. With
// it off, the frame is accepted whole. Both runs decode two events, by different paths.
class StreamDecoderCommands : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { register_stream_decoder_commands(driver_.table); }
  testing::CommandDriver driver_;
};

// The columnar answer is bytes (never JSON text) and holds what the JSON answer holds.
TEST_P(StreamDecoderCommands, ColumnsAnswerTheDecodedStreamAsBytes) {
  const bool verify = GetParam();
  Answer columns = driver_.call("parse_stream_columns", args(verify));
  ASSERT_TRUE(columns) << columns.error();
  ASSERT_TRUE(columns->is_bytes());
  const DecodedStream decoded = decode_stream_bytes(kStream, verify);
  EXPECT_EQ(columns->bytes(), *decoded_stream_columns(decoded));
  Answer json = driver_.call("parse_stream_bytes", args(verify));
  ASSERT_TRUE(json) << json.error();
  EXPECT_FALSE(json->is_bytes());
  EXPECT_EQ(json->json(), decoded_stream_json(decoded));
}

// A piece answers where its events are and what it counted, continuing from the sequence number
// passed in: the frame with sequence 0 follows 65,533, so two frames were dropped before it.
TEST_P(StreamDecoderCommands, PieceAnswersItsRunsAndCounts) {
  const bool verify = GetParam();
  const std::string piece_args = R"({"bytes":)" + bytes_json(kStream) + R"(,"verifyCrc":)" +
                                 (verify ? "true" : "false") +
                                 R"(,"sequenceSeen":true,"sequence":65533,"last":false})";
  Answer answer = driver_.call("parse_stream_piece", piece_args);
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(answer->is_bytes());
  // {true, 65533} must stay equal to sequenceSeen and sequence in the JSON above, or the two sides
  // decode from different states.
  const StreamPiece piece = decode_stream_piece(kStream, verify, {true, 65533}, false);
  EXPECT_EQ(answer->bytes(), *stream_piece_columns(piece));
  // With checking on, the frame fails its CRC before its sequence number is compared, so no gap is
  // counted.
  EXPECT_EQ(piece.counts.dropped_frames, verify ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(VerifyCrc, StreamDecoderCommands, ::testing::Bool());

TEST(StreamDecoderCommandsArgs, PieceRefusesMissingArguments) {
  testing::CommandDriver driver;
  register_stream_decoder_commands(driver.table);
  // The other four keys are present, so `last` is what the refusal has to name.
  Answer answer =
      driver.call("parse_stream_piece",
                  R"({"bytes":[1,2,3],"verifyCrc":true,"sequenceSeen":false,"sequence":0})");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "invalid args `last` for command `parse_stream_piece`: command parse_stream_piece "
            "missing required key last");
}

TEST(StreamDecoderCommandsArgs, ColumnsRefuseMissingArguments) {
  testing::CommandDriver driver;
  register_stream_decoder_commands(driver.table);
  Answer answer = driver.call("parse_stream_columns", R"({"bytes":[1,2,3]})");
  ASSERT_FALSE(answer);
  EXPECT_EQ(
      answer.error(),
      "invalid args `verifyCrc` for command `parse_stream_columns`: command parse_stream_columns "
      "missing required key verifyCrc");
}

}  // namespace
}  // namespace celqor
