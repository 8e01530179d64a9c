/*
 * Checks the stream decoder against hand-counted small streams, a plain reference decoder, golden
 * files and its own piecewise form. Builders produce the input bytes, decode_stream_bytes decodes
 * them whole, and expect_pieces_match decodes them again through decode_stream_piece, handing the
 * scan state from one piece to the next, and demands the same events and counters. The golden
 * tests also send the decoded stream through expect_columns_match, which adds the timestamps up
 * again from the columnar answer. Both kinds of golden files must be present, because a golden
 * test that finds none fails.
 */
#include "stream_decoder/stream_decoder.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "base/crc32.h"
#include "testing/bytes.h"
#include "testing/columns_reader.h"
#include "testing/golden_files.h"

namespace celqor {
namespace {

using testing::Bytes;

// A tiny builder for stream bytes.
struct StreamBuilder : testing::LittleEndianWriter<StreamBuilder> {
  // An event is 8 bytes: type, context, little-endian u16 delta, little-endian u32 payload. The
  // type is not checked, so tests can write unknown ones.
  StreamBuilder& event(uint8_t type, uint8_t ctx, uint16_t delta, uint32_t payload) {
    raw({type, ctx});
    u16(delta);
    return u32(payload);
  }
  // A frame around the events of `body`; `crc` overrides the correct CRC.
  StreamBuilder& frame(uint16_t seq, const Bytes& body, std::optional<uint32_t> crc = {}) {
    // The header is 12 bytes: magic, sequence, event count, CRC of the body alone. The count is
    // body.size() / 8 cut to 16 bits, so a body must be a multiple of 8 bytes and hold at most
    // 65,535 events for the header to describe it.
    raw({'S', 'T', 'F', 'R'});
    u16(seq);
    u16(static_cast<uint16_t>(body.size() / 8));
    u32(crc.value_or(body.empty() ? 0 : celqor::crc32(body)));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
};

Bytes events(std::initializer_list<std::array<uint32_t, 4>> list) {
  StreamBuilder b;
  for (auto& e : list) {
    // The casts keep the low bits of each number, so a value too wide for its field is cut
    // silently.
    b.event(uint8_t(e[0]), uint8_t(e[1]), uint16_t(e[2]), e[3]);
  }
  return b.bytes;
}

// One row of the edge-case table: the input, whether CRCs are checked, the number of events
// expected and the five counters expected.
struct StatsCase {
  const char* name;
  Bytes input;
  bool verify;
  size_t events;
  StreamDecodeStats stats;  // received, valid, crc error, dropped, corrupt
};

// The stream decoded piece by piece, as the page sends it: each piece `size` bytes from where the
// one before settled, or longer while a piece settles nothing; its events read at its runs.
DecodedStream decode_in_pieces(const Bytes& bytes, bool verify, size_t size) {
  // `size` must be at least 1: a `want` of 0 would stay 0 when doubled, and the loop would not end
  // on a non-empty stream. `timestamp` lives outside the loop because a piece reports where its
  // events are, not their running time.
  DecodedStream out;
  StreamScanState state;
  StreamPieceCounts total;
  uint64_t timestamp = 0;
  size_t at = 0;
  size_t want = size;
  for (;;) {
    // The piece that reaches the end of the stream is marked last, which tells the decoder that an
    // unfinished frame or event will not be completed by later bytes.
    const bool last = bytes.size() - at <= want;
    const std::span<const uint8_t> bytes_of_piece =
        std::span(bytes).subspan(at, last ? bytes.size() - at : want);
    const StreamPiece piece = decode_stream_piece(bytes_of_piece, verify, state, last);
    EXPECT_EQ(piece.run_starts.size(), piece.run_lengths.size());
    for (size_t r = 0; r < piece.run_starts.size(); ++r) {
      for (uint32_t k = 0; k < piece.run_lengths[r]; ++k) {
        // Run starts are offsets within this piece and run lengths count events, so event k of a
        // run lies 8 * k bytes after its start. An event beyond `consumed` would be read again
        // with the next piece and appear twice.
        const size_t e = piece.run_starts[r] + size_t{8} * k;
        EXPECT_LE(e + 8, piece.consumed);
        StreamEvent event{
            bytes_of_piece[e], bytes_of_piece[e + 1],
            uint16_t(bytes_of_piece[e + 2] | (bytes_of_piece[e + 3] << 8)),
            uint32_t(bytes_of_piece[e + 4] | (bytes_of_piece[e + 5] << 8) |
                     (bytes_of_piece[e + 6] << 16) | (uint32_t(bytes_of_piece[e + 7]) << 24)),
            0};
        // An epoch event moves the time on by its payload, any other event by its delta.
        timestamp += event.event_type == kEventEpoch ? event.payload : event.delta_ticks;
        event.timestamp_ticks = timestamp;
        out.events.push_back(event);
      }
    }
    // Counts are added up unclamped and limited to 32 bits after the last piece, so the clamp
    // applies to the total of the stream.
    total.frames_received += piece.counts.frames_received;
    total.frames_valid += piece.counts.frames_valid;
    total.frames_crc_error += piece.counts.frames_crc_error;
    total.dropped_frames += piece.counts.dropped_frames;
    total.corrupt_bytes_skipped += piece.counts.corrupt_bytes_skipped;
    state = piece.state;
    if (last) {
      // The last piece has to settle all its bytes, since nothing follows that could settle them.
      EXPECT_EQ(piece.consumed, bytes_of_piece.size());
      break;
    }
    EXPECT_LE(piece.consumed, bytes_of_piece.size());
    at += piece.consumed;
    // Doubling gets past a unit longer than the piece. A 20-byte frame read in pieces of 8 is
    // offered as 8, 16 and then 32 bytes, or as the whole rest if that is shorter; afterwards the
    // size falls back to 8.
    want = piece.consumed == 0 ? want * 2 : size;
  }
  auto saturated = [](uint64_t n) { return uint32_t(std::min<uint64_t>(n, UINT32_MAX)); };
  out.stats = {saturated(total.frames_received), saturated(total.frames_valid),
               saturated(total.frames_crc_error), saturated(total.dropped_frames),
               saturated(total.corrupt_bytes_skipped)};
  return out;
}

// Decoded in pieces of several sizes (every size up to 40 bytes for a small stream, so that pieces
// end at every offset of frame headers, frames and loose events), the stream gives exactly the
// events and counters of its decoding as a whole.
void expect_pieces_match(const Bytes& bytes, const std::string& what) {
  // The small sizes are kept for small streams because the number of calls grows with stream
  // length divided by piece size. A 16,384-byte stream is decoded at 42 sizes, one above 1 MiB at
  // a single size.
  std::vector<size_t> sizes = {65536};
  if (bytes.size() <= (size_t{1} << 20)) sizes.push_back(4096);
  if (bytes.size() <= 16384) {
    for (size_t size = 1; size <= 40; ++size) sizes.push_back(size);
  }
  auto fields = [](const StreamEvent& e) {
    return std::tuple(e.event_type, e.ctx_id, e.delta_ticks, e.payload, e.timestamp_ticks);
  };
  auto counters = [](const StreamDecodeStats& s) {
    return std::vector<uint32_t>{s.frames_received, s.frames_valid, s.frames_crc_error,
                                 s.dropped_frames, s.corrupt_bytes_skipped};
  };
  for (const bool verify : {true, false}) {
    const DecodedStream whole = decode_stream_bytes(bytes, verify);
    for (const size_t size : sizes) {
      const DecodedStream pieces = decode_in_pieces(bytes, verify, size);
      const std::string where =
          what + ", verify=" + std::to_string(verify) + ", pieces of " + std::to_string(size);
      EXPECT_EQ(counters(pieces.stats), counters(whole.stats)) << where;
      // The loop below indexes both lists by the same i, so unequal lengths have to stop here. The
      // return leaves this helper and skips the remaining sizes, while the calling test goes on.
      ASSERT_EQ(pieces.events.size(), whole.events.size()) << where;
      for (size_t i = 0; i < whole.events.size(); ++i) {
        if (fields(pieces.events[i]) != fields(whole.events[i])) {
          ADD_FAILURE() << where << ": event " << i << " differs";
          // One differing event usually shifts all the later ones, so the first is reported and
          // the rest are left out.
          break;
        }
      }
    }
  }
}

class DecodeStats : public ::testing::TestWithParam<StatsCase> {};

TEST_P(DecodeStats, CountsAsExpected) {
  const StatsCase& c = GetParam();
  const DecodedStream out = decode_stream_bytes(c.input, c.verify);
  EXPECT_EQ(out.events.size(), c.events);
  EXPECT_EQ(out.stats.frames_received, c.stats.frames_received);
  EXPECT_EQ(out.stats.frames_valid, c.stats.frames_valid);
  EXPECT_EQ(out.stats.frames_crc_error, c.stats.frames_crc_error);
  EXPECT_EQ(out.stats.dropped_frames, c.stats.dropped_frames);
  EXPECT_EQ(out.stats.corrupt_bytes_skipped, c.stats.corrupt_bytes_skipped);
  // Each row is decoded in pieces too, so a new row covers decode_stream_piece without a test of
  // its own.
  expect_pieces_match(c.input, c.name);
}

// Takes its argument by value, so the caller's bytes stay whole. The input must not be empty.
Bytes without_last_byte(Bytes bytes) {
  bytes.pop_back();
  return bytes;
}

const Bytes kOne = events({{1, 0, 1, 0}});

// Some expected counts, traced. SequenceGap: 10 - 7 - 1 = 2 dropped frames. FrameRunsPastTheEnd:
// the header asks for 12 + 16 = 28 bytes and 27 are there, so all 27 are corrupt and the frame
// counts as received but neither valid nor a CRC error. ShortMagicIsNotAFrame: 8 bytes cannot hold
// a 12-byte header, so 'S' is skipped as an unknown type, and the 7 bytes left are too few for an
// event: 1 + 7 = 8.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, DecodeStats,
    ::testing::Values(
        StatsCase{"Empty", {}, true, 0, {0, 0, 0, 0, 0}},
        StatsCase{"SequenceGap",
                  StreamBuilder().frame(7, kOne).frame(10, kOne).bytes,
                  true,
                  2,
                  {2, 2, 0, 2, 0}},
        StatsCase{"SequenceWraps",
                  StreamBuilder().frame(65535, kOne).frame(0, kOne).bytes,
                  true,
                  2,
                  {2, 2, 0, 0, 0}},
        // A repeated sequence number is a retransmission: nothing was dropped.
        StatsCase{"SequenceRepeated",
                  StreamBuilder().frame(7, kOne).frame(7, kOne).bytes,
                  true,
                  2,
                  {2, 2, 0, 0, 0}},
        StatsCase{"BadCrcIgnored",
                  StreamBuilder().frame(1, kOne, 0x1234).bytes,
                  false,
                  1,
                  {1, 1, 0, 0, 0}},
        // Rejected: the scan resumes after the magic; "01 00 01 00" then reads as loose data
        // (type 1 needs 8 bytes: seq/count/crc = 01 00 01 00 34 12 00 00 is an ENTER event), and
        // the frame's own event follows as a loose event.
        StatsCase{"BadCrcRejected",
                  StreamBuilder().frame(1, kOne, 0x1234).bytes,
                  true,
                  2,
                  {1, 0, 1, 0, 4}},
        // Sequence low byte 0: the 8 header bytes after the magic are a padding unit.
        StatsCase{"BadCrcRejectedPadding",
                  StreamBuilder().frame(0x0100, kOne, 0x1234).bytes,
                  true,
                  1,
                  {1, 0, 1, 0, 4}},
        StatsCase{
            "EmptyFrameZeroCrc", StreamBuilder().frame(3, {}).bytes, true, 0, {1, 1, 0, 0, 0}},
        StatsCase{"EmptyFrameNonZeroCrc",
                  StreamBuilder().frame(0x0300, {}, 9).bytes,
                  true,
                  0,
                  {1, 0, 1, 0, 4}},
        StatsCase{
            "FrameRunsPastTheEnd",
            without_last_byte(StreamBuilder().frame(2, events({{1, 0, 0, 0}, {2, 0, 0, 0}})).bytes),
            true,
            0,
            {1, 0, 0, 0, 27}},
        StatsCase{"LooseSyncWithoutMarkerIsJunk", events({{6, 0, 0, 0}}), true, 0, {0, 0, 0, 0, 8}},
        StatsCase{"LooseSyncWithMarker",
                  events({{6, 0, 0, kLooseSyncPayload}}),
                  true,
                  1,
                  {0, 0, 0, 0, 0}},
        StatsCase{"SyncInsideFrameNeedsNoMarker",
                  StreamBuilder().frame(1, events({{6, 0, 0, 0}})).bytes,
                  true,
                  1,
                  {1, 1, 0, 0, 0}},
        StatsCase{"ThreeTrailingBytes",
                  StreamBuilder().event(1, 0, 0, 0).raw({1, 2, 3}).bytes,
                  true,
                  1,
                  {0, 0, 0, 0, 3}},
        StatsCase{
            "UnknownTypesInFrameSkippedSilently",
            StreamBuilder().frame(1, events({{15, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}})).bytes,
            true,
            0,
            {1, 1, 0, 0, 0}},
        StatsCase{"LooseUnknownTypeSkipsOneByte",
                  StreamBuilder().raw({0xF0}).event(2, 0, 0, 0).bytes,
                  true,
                  1,
                  {0, 0, 0, 0, 1}},
        StatsCase{"ShortMagicIsNotAFrame",
                  Bytes{'S', 'T', 'F', 'R', 0, 0, 0, 0},
                  true,
                  0,
                  {0, 0, 0, 0, 8}}),
    [](const auto& info) { return info.param.name; });

// The delta of 9 on the epoch event must not be added: the time goes to 1,000,000 from the
// payload, then to 1,000,005 with the next event's delta of 5.
TEST(DecodeStream, EpochAdvancesByItsPayload) {
  const DecodedStream out =
      decode_stream_bytes(events({{4, 0, 9, 1'000'000}, {1, 3, 5, 0xABCD}}), true);
  ASSERT_EQ(out.events.size(), 2u);
  EXPECT_EQ(out.events[0].timestamp_ticks, 1'000'000u);
  EXPECT_EQ(out.events[1].timestamp_ticks, 1'000'005u);
  EXPECT_EQ(out.events[1].ctx_id, 3);
  EXPECT_EQ(out.events[1].payload, 0xABCDu);
}

// Samples known types up to 14, the highest the decoder accepts, and the unknown values 0 and
// 0xAB, which are shown as two hex digits.
TEST(EventTypeName, KnownAndUnknown) {
  EXPECT_EQ(event_type_name(1), "ENTER");
  EXPECT_EQ(event_type_name(11), "SYNC_ACQUIRED");
  EXPECT_EQ(event_type_name(14), "SLEEP_EXIT");
  EXPECT_EQ(event_type_name(0), "UNKNOWN(0x00)");
  EXPECT_EQ(event_type_name(0xAB), "UNKNOWN(0xAB)");
}

// The decoding rules written out as plainly as possible, each frame's CRC computed from its bytes:
// the decoder must answer exactly this, however it organises the work.
DecodedStream reference_decode(const Bytes& b, bool verify) {
  DecodedStream out;
  StreamDecodeStats& s = out.stats;
  uint64_t t = 0;
  // Stays empty until a frame is accepted, so the first accepted frame cannot count as following a
  // gap, whatever its number.
  std::optional<uint16_t> previous;
  // Neither loader checks bounds: the caller must have made sure that 2 or 4 bytes are left at
  // `at`.
  auto load16 = [&](size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); };
  auto load32 = [&](size_t at) { return uint32_t(load16(at) | (uint32_t(load16(at + 2)) << 16)); };
  auto decode = [&](size_t at) {
    StreamEvent e{b[at], b[at + 1], load16(at + 2), load32(at + 4), 0};
    // The time advances here alone, so padding, junk and skipped unknown events leave it
    // unchanged.
    t += e.event_type == 4 ? e.payload : e.delta_ticks;
    e.timestamp_ticks = t;
    out.events.push_back(e);
  };
  size_t p = 0;
  while (p < b.size()) {
    // The length test comes first so that neither the magic nor the header fields are read past
    // the end. A magic with fewer than 12 bytes left falls through to the loose-data branches.
    if (p + 12 <= b.size() && b[p] == 'S' && b[p + 1] == 'T' && b[p + 2] == 'F' &&
        b[p + 3] == 'R') {
      // Counted before the frame is judged, so frames received can exceed valid frames plus CRC
      // errors: a frame that runs past the end is in neither.
      ++s.frames_received;
      const uint16_t seq = load16(p + 4);
      const size_t end = p + 12 + size_t(load16(p + 6)) * 8;
      if (end > b.size()) {
        s.corrupt_bytes_skipped += uint32_t(b.size() - p);
        // A frame that is cut short ends the whole scan; the bytes after its header are not
        // searched for other frames or loose events.
        break;
      }
      if (verify && crc32(std::span(b).subspan(p + 12, end - p - 12)) != load32(p + 8)) {
        ++s.frames_crc_error;
        s.corrupt_bytes_skipped += 4;
        // Just the 4 magic bytes are given up. The scan goes on inside the rejected header and
        // body, where it may find loose events or another frame.
        p += 4;
        continue;
      }
      // The gap is taken modulo 65,536: 0 after 65,535 gives 0, and 2 after 65,534 gives 3. A
      // repeated number would give 65,535, which is why equality is tested first. `previous` has
      // to be updated after this line, and a rejected frame does not reach it.
      if (previous && seq != *previous) s.dropped_frames += uint16_t(seq - *previous - 1);
      ++s.frames_valid;
      previous = seq;
      for (size_t e = p + 12; e < end; e += 8) {
        // Inside an accepted frame, type 6 needs no marker payload, and a type outside 1 to 14 is
        // passed over without counting its bytes as corrupt.
        if (b[e] >= 1 && b[e] <= 14) decode(e);
      }
      p = end;
    } else if (b.size() - p < 8) {
      // Fewer than 8 bytes hold neither an event nor a padding unit, so the rest is corrupt. This
      // test precedes the branches below because they step by 8 or read the payload at p + 4.
      s.corrupt_bytes_skipped += uint32_t(b.size() - p);
      break;
    } else if (b[p] == 0) {
      // A loose unit whose type byte is 0 is padding: all 8 bytes are skipped, uncounted, whatever
      // the other seven hold.
      p += 8;
    } else if (b[p] <= 14 && (b[p] != 6 || load32(p + 4) == kLooseSyncPayload)) {
      // Loose type 6 counts as an event only with the marker payload; without it the scan moves
      // one byte and tries again, as it does for an unknown type.
      decode(p);
      p += 8;
    } else {
      ++s.corrupt_bytes_skipped;
      p += 1;
    }
  }
  return out;
}

// Crafted streams whose frame headers make the decoder check overlapping bodies over and over.
struct HostileStreamCase {
  const char* name;
  Bytes (*make)();
};

// Headers 12 bytes apart, each declaring `count` events under a wrong CRC. Sequence numbers with
// a zero low byte make the rest of each rejected header a padding unit, so the scan lands on the
// next header: every header asks for the CRC of a body that overlaps all the others.
Bytes rejected_headers(size_t headers, uint16_t count) {
  StreamBuilder b;
  for (size_t i = 0; i < headers; ++i) {
    // The first sequence byte is a constant 0, and the index goes into the high byte, where it
    // wraps after 255 without harm. After a rejection the scan skips 4 bytes of magic and 8 of
    // padding, which is exactly the 12 bytes to the next header.
    b.raw({'S', 'T', 'F', 'R', 0, uint8_t(i)}).u16(count).u32(0xDEADBEEF);
  }
  // Fills up until the last header's body just fits. For 300 headers of 100 events that is 3,600 +
  // 800 = 4,400 bytes. Any shorter, and the scan would stop at a header running past the end
  // instead of checking its CRC.
  for (uint32_t i = 0; b.bytes.size() < headers * 12 + size_t(count) * 8; ++i) b.event(1, 0, 1, i);
  return b.bytes;
}

class HostileStream : public ::testing::TestWithParam<HostileStreamCase> {};

TEST_P(HostileStream, AnswersAsTheRulesSay) {
  const Bytes input = GetParam().make();
  for (const bool verify : {true, false}) {
    // Comparing the JSON covers events, timestamps and counters in one step.
    EXPECT_EQ(decoded_stream_json(decode_stream_bytes(input, verify)),
              decoded_stream_json(reference_decode(input, verify)))
        << "verify=" << verify;
  }
  expect_pieces_match(input, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, HostileStream,
    ::testing::Values(
        HostileStreamCase{"BackToBackRejectedHeaders", [] { return rejected_headers(300, 100); }},
        // Valid frames inside the declared body of rejected headers: their CRCs are checked over
        // bytes already checked, and must still match.
        HostileStreamCase{"ValidFramesInsideRejectedBodies",
                          [] {
                            StreamBuilder b;
                            b.bytes = rejected_headers(40, 200);
                            b.bytes.resize(40 * 12);
                            for (uint16_t seq = 0; seq < 30; ++seq) {
                              b.frame(seq, events({{1, 0, 2, seq}, {2, 0, 3, seq}, {14, 1, 4, 0}}));
                            }
                            b.frame(0x0100, events({{1, 0, 2, 9}}), 0x1234);  // wrong CRC
                            b.frame(31, events({{3, 2, 1, 0}}));
                            return b.bytes;
                          }},
        // A valid framed stream with bytes flipped and magics dropped in at random places.
        HostileStreamCase{"MutatedFramedStream",
                          [] {
                            StreamBuilder b;
                            // The seed is fixed, so a given build makes the same stream on each
                            // run and a failure can be repeated.
                            std::mt19937 rng(7);
                            for (uint16_t seq = 0; seq < 60; ++seq) {
                              Bytes body;
                              // The bound is drawn anew on every pass. It is at least 1, so no
                              // body is empty, and at most 12.
                              for (int e = 0; e < 1 + int(rng() % 12); ++e) {
                                StreamBuilder one;
                                one.event(uint8_t(1 + rng() % 14), uint8_t(rng() % 4),
                                          uint16_t(rng() % 100), uint32_t(rng()));
                                body.insert(body.end(), one.bytes.begin(), one.bytes.end());
                              }
                              b.frame(seq, body);
                            }
                            for (int i = 0; i < 80; ++i) {
                              // Stopping 12 bytes before the end leaves room for the 8 bytes
                              // written below.
                              const size_t at = rng() % (b.bytes.size() - 12);
                              if (i % 2) {
                                // The mask is 1 to 255, never 0, so the byte really changes.
                                b.bytes[at] ^= uint8_t(1 + rng() % 255);
                              } else {
                                // A planted header has sequence 0 and declares 0 to 39 events. Its
                                // CRC field is whatever bytes already lie behind it.
                                const uint8_t magic[] = {
                                    'S', 'T', 'F', 'R', 0, 0, uint8_t(rng() % 40), 0};
                                std::copy(std::begin(magic), std::end(magic), b.bytes.begin() + at);
                              }
                            }
                            return b.bytes;
                          }}),
    [](const auto& info) { return info.param.name; });

// The columnar answer of `stream` holds exactly its events and counters.
void expect_columns_match(const DecodedStream& stream, const std::string& what) {
  auto answer = decoded_stream_columns(stream);
  ASSERT_TRUE(answer) << answer.error();
  auto view = testing::read_columns(*answer);
  ASSERT_TRUE(view) << what << ": " << view.error();
  EXPECT_EQ(view->schema, "STRM");
  const auto& c = view->columns;
  for (const char* name :
       {"eventType", "ctxId", "deltaTicks", "payload", "framesReceived", "framesValid",
        "framesCrcError", "droppedFrames", "corruptBytesSkipped"}) {
    // Checked first because the lookups with at() below need every one of these names to exist.
    ASSERT_TRUE(c.contains(name)) << what << ": " << name;
  }
  const auto types = testing::column_values<uint8_t>(c.at("eventType"));
  const auto contexts = testing::column_values<uint8_t>(c.at("ctxId"));
  const auto deltas = testing::column_values<uint16_t>(c.at("deltaTicks"));
  const auto payloads = testing::column_values<uint32_t>(c.at("payload"));
  ASSERT_EQ(types.size(), stream.events.size()) << what;
  ASSERT_EQ(payloads.size(), stream.events.size()) << what;
  // The running timestamps are left out: added up from the columns, they are the decoder's.
  uint64_t running = 0;
  for (size_t i = 0; i < stream.events.size(); ++i) {
    const StreamEvent& e = stream.events[i];
    EXPECT_EQ(types[i], e.event_type) << what << " event " << i;
    EXPECT_EQ(contexts[i], e.ctx_id) << what << " event " << i;
    EXPECT_EQ(deltas[i], e.delta_ticks) << what << " event " << i;
    EXPECT_EQ(payloads[i], e.payload) << what << " event " << i;
    // Repeats the reader's side of the format: without a timestamp column, the time has to follow
    // from type, delta and payload alone.
    running += types[i] == kEventEpoch ? payloads[i] : deltas[i];
    EXPECT_EQ(running, e.timestamp_ticks) << what << " event " << i;
  }
  const StreamDecodeStats& s = stream.stats;
  const std::pair<const char*, uint32_t> counters[] = {
      {"framesReceived", s.frames_received},
      {"framesValid", s.frames_valid},
      {"framesCrcError", s.frames_crc_error},
      {"droppedFrames", s.dropped_frames},
      {"corruptBytesSkipped", s.corrupt_bytes_skipped}};
  for (const auto& [name, value] : counters) {
    // Each counter is a column of its own with a single row.
    EXPECT_EQ(testing::column_values<uint32_t>(c.at(name)), std::vector<uint32_t>{value})
        << what << " " << name;
  }
}

// Golden fixtures shared with the page's decoder: NAME.bin with NAME.verify.json and
// NAME.noverify.json.
TEST(DecodeStream, GoldenFixtures) {
  const std::filesystem::path dir = std::filesystem::path(CELQOR_TESTDATA) / "stream";
  // Counts comparisons so that an empty or misplaced directory fails the test instead of passing
  // with nothing checked.
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".bin") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    for (const auto& [verify, suffix] :
         {std::pair{true, ".verify.json"}, {false, ".noverify.json"}}) {
      std::filesystem::path expected_path = entry.path();
      // Replaces ".bin" with the whole suffix: NAME.bin becomes NAME.verify.json. If that file
      // cannot be opened, `expected` is empty and the comparison fails.
      expected_path.replace_extension(suffix);
      std::ifstream expected_in(expected_path);
      // The JSON is compared byte for byte, so newlines at the end of the file are dropped first.
      std::string expected{std::istreambuf_iterator<char>(expected_in), {}};
      while (!expected.empty() && expected.back() == '\n') expected.pop_back();
      const DecodedStream decoded = decode_stream_bytes(bytes, verify);
      EXPECT_EQ(decoded_stream_json(decoded), expected) << expected_path;
      expect_columns_match(decoded, expected_path.string());
      ++checked;
    }
    expect_pieces_match(bytes, entry.path().string());
  }
  EXPECT_GT(checked, 0) << "no fixtures in " << dir;
}

// The bytes of a fixture described as runs (NAME.runs.json, written by make_stream_fixtures.py):
// each run's unit ("hex") `repeat` times; a "counter" {offset, step} makes the little-endian u16 at
// that offset of the unit go up by step, modulo 65,536, from one copy to the next.
Bytes expand_runs(simdjson::dom::element description) {
  Bytes out;
  for (simdjson::dom::element run : description["runs"].get_array()) {
    const std::string_view hex = run["hex"].get_string();
    Bytes unit(hex.size() / 2);
    for (size_t i = 0; i < unit.size(); ++i) {
      // Two hex digits make one byte. The result of from_chars is not looked at, so a bad digit in
      // a fixture raises no error here.
      std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, unit[i], 16);
    }
    const uint64_t repeat = run["repeat"].get_uint64();
    simdjson::dom::element counter;
    // "counter" is optional: a failed lookup means that all copies of the unit are the same.
    if (run["counter"].get(counter) != simdjson::SUCCESS) {
      for (uint64_t i = 0; i < repeat; ++i) out.insert(out.end(), unit.begin(), unit.end());
      continue;
    }
    const size_t at = counter["offset"].get_uint64();
    const int64_t step = counter["step"].get_int64();
    // Read before the loop, which overwrites these two bytes of the unit. Each value is computed
    // from `first`, not from the copy before.
    const uint16_t first = uint16_t(unit[at] | (unit[at + 1] << 8));
    for (uint64_t i = 0; i < repeat; ++i) {
      // The cast wraps in both directions: starting from 1 with step -2, the second copy holds
      // 65,535.
      const auto value = uint16_t(first + int64_t(i) * step);
      unit[at] = uint8_t(value);
      unit[at + 1] = uint8_t(value >> 8);
      out.insert(out.end(), unit.begin(), unit.end());
    }
  }
  return out;
}

// Golden fixtures too large to store as bytes, shared with the page's decoder: NAME.runs.json with
// NAME.verify.json and NAME.noverify.json, each {"eventCount", "lastEvents", "stats"}.
TEST(DecodeStream, GoldenRunFixtures) {
  const std::filesystem::path dir = std::filesystem::path(CELQOR_TESTDATA) / "stream";
  const std::vector<std::string> names = testing::golden_stems(dir, ".json");
  int checked = 0;
  for (const std::string& stem : names) {
    if (!stem.ends_with(".runs")) continue;
    // Cuts the 5 characters of ".runs", giving the name that the two expected files share.
    const std::string name = stem.substr(0, stem.size() - 5);
    // The parser owns the document that expand_runs walks through, so it has to outlive that call.
    simdjson::dom::parser parser;
    const Bytes bytes = expand_runs(parser.load((dir / (stem + ".json")).string()));
    for (const auto& [verify, suffix] :
         {std::pair{true, ".verify.json"}, {false, ".noverify.json"}}) {
      const std::filesystem::path expected_path = dir / (name + suffix);
      std::string expected = testing::read_whole_file(expected_path);
      while (!expected.empty() && expected.back() == '\n') expected.pop_back();
      simdjson::dom::parser expected_parser;
      // The expected file itself decides how many of the last events are compared.
      const size_t last = expected_parser.parse(expected)["lastEvents"].get_array().size();
      const DecodedStream decoded = decode_stream_bytes(bytes, verify);
      // Must stop the test here: with fewer events than `last`, the iterator below would point
      // before the beginning.
      ASSERT_LE(last, decoded.events.size()) << expected_path;
      DecodedStream tail;
      // The copied events keep the timestamps of the full decoding, so an error in the time
      // anywhere before them still shows.
      tail.events.assign(decoded.events.end() - std::ptrdiff_t(last), decoded.events.end());
      tail.stats = decoded.stats;
      // {"events":[...],"stats":{...}} of the tail, with the count of all events before it.
      const std::string tail_json = decoded_stream_json(tail);
      // Cuts {"events" off the tail's JSON and puts the count and the key "lastEvents" in its
      // place, so the text has the shape of the expected file.
      const std::string got = "{\"eventCount\":" + std::to_string(decoded.events.size()) +
                              ",\"lastEvents\"" + tail_json.substr(std::strlen("{\"events\""));
      EXPECT_EQ(got, expected) << expected_path;
      expect_columns_match(decoded, expected_path.string());
      ++checked;
    }
    expect_pieces_match(bytes, stem);
  }
  EXPECT_GT(checked, 0) << "no described fixtures in " << dir;
}

// The longest frame, behind a junk byte: a piece of kMaxStreamFrameBytes cuts it and settles only
// the junk byte; the next piece, as long, holds the whole frame.
TEST(DecodeStreamPiece, PiecesAsLongAsTheLongestFrameAlwaysSettleBytes) {
  Bytes body;
  for (uint32_t i = 0; i < 65535; ++i) {
    // Types run from 1 to 14 in turn, all of them accepted inside a frame, so the body decodes as
    // one unbroken run.
    const Bytes one = events({{1 + i % 14, 0, 1, i}});
    body.insert(body.end(), one.begin(), one.end());
  }
  StreamBuilder b;
  b.raw({0xF0});
  b.frame(9, body);
  b.event(2, 0, 1, 0);
  // The frame is 12 + 65,535 * 8 = 524,292 bytes, the longest that a 16-bit event count allows.
  ASSERT_EQ(b.bytes.size(), 1 + kMaxStreamFrameBytes + 8);
  const std::span<const uint8_t> all(b.bytes);
  const StreamPiece first =
      decode_stream_piece(all.first(kMaxStreamFrameBytes), true, StreamScanState{}, false);
  EXPECT_EQ(first.consumed, 1u);
  EXPECT_EQ(first.counts.corrupt_bytes_skipped, 1u);
  // The cut frame must not be counted yet, or it would be counted a second time when the next
  // piece brings it whole.
  EXPECT_EQ(first.counts.frames_received, 0u);
  const StreamPiece second =
      decode_stream_piece(all.subspan(1, kMaxStreamFrameBytes), true, first.state, false);
  EXPECT_EQ(second.consumed, kMaxStreamFrameBytes);
  EXPECT_EQ(second.counts.frames_valid, 1u);
  EXPECT_TRUE(second.state.have_sequence);
  EXPECT_EQ(second.state.previous_sequence, 9);
  ASSERT_EQ(second.run_starts.size(), 1u);
  // Offsets start again with each piece: 12 is the header's length, not a position in the stream.
  EXPECT_EQ(second.run_starts[0], 12u);
  EXPECT_EQ(second.run_lengths[0], 65535u);
  // In pieces of 65,536 this also exercises the doubling: once the junk byte is settled, 524,288
  // bytes are still 4 short of the frame, and the next size takes in all the rest.
  expect_pieces_match(b.bytes, "longest frame");
}

}  // namespace
}  // namespace celqor
