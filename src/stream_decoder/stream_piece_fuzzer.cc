// Any bytes decoded in pieces (of a size the input's first two bytes choose, longer while a piece
// settles nothing) give exactly the events and counters of their decoding as a whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stream_decoder/stream_decoder.h"

// Decodes the same bytes twice, once whole and once in pieces, and aborts at the first difference.
// The whole decoding is the reference, and its events are walked by one running index while the
// pieces are decoded in order. The decoder state returned by one piece must go into the next, and
// bytes a piece leaves unconsumed are offered again. Counters are summed over the pieces and
// compared only at the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool verify = data[0] & 1;
  // Range 1 to 32768, never zero. Bytes 5 and 2 give verify on and 1 + (2 | 256) = 259.
  const size_t size_of_pieces = 1 + ((data[0] >> 1) | (size_t{data[1]} << 7));
  std::span<const uint8_t> bytes(data + 2, size - 2);
  const celqor::DecodedStream whole = celqor::decode_stream_bytes(bytes, verify);
  celqor::StreamScanState state;
  celqor::StreamPieceCounts counts;
  size_t at = 0;
  size_t want = size_of_pieces;
  size_t next_event = 0;
  for (;;) {
    // Empty input makes the first piece the last one, so the decoder still runs once.
    const bool last = bytes.size() - at <= want;
    const auto piece_bytes = bytes.subspan(at, last ? bytes.size() - at : want);
    const celqor::StreamPiece piece = celqor::decode_stream_piece(piece_bytes, verify, state, last);
    if (piece.consumed > piece_bytes.size() || (last && piece.consumed != piece_bytes.size()))
      std::abort();
    for (size_t r = 0; r < piece.run_starts.size(); ++r) {
      for (uint32_t k = 0; k < piece.run_lengths[r]; ++k) {
        // Events in a run lie 8 bytes apart: a run starting at 12 has its third event at 28.
        const size_t e = piece.run_starts[r] + size_t{8} * k;
        // Checked before the reads below, which it keeps inside the piece and the reference list.
        if (e + 8 > piece.consumed || next_event >= whole.events.size()) std::abort();
        const celqor::StreamEvent& expected = whole.events[next_event++];
        uint32_t payload;
        std::memcpy(&payload, piece_bytes.data() + e + 4, 4);
        if (piece_bytes[e] != expected.event_type || piece_bytes[e + 1] != expected.ctx_id ||
            payload != expected.payload) {
          std::abort();
        }
      }
    }
    counts.frames_received += piece.counts.frames_received;
    counts.frames_valid += piece.counts.frames_valid;
    counts.frames_crc_error += piece.counts.frames_crc_error;
    counts.dropped_frames += piece.counts.dropped_frames;
    counts.corrupt_bytes_skipped += piece.counts.corrupt_bytes_skipped;
    state = piece.state;
    if (last) break;
    at += piece.consumed;
    // Doubling guarantees an end when nothing is consumed: 3 grows to 6, then 12, until progress
    // or the last piece.
    want = piece.consumed == 0 ? want * 2 : size_of_pieces;
  }
  auto saturated = [](uint64_t n) { return std::min<uint64_t>(n, UINT32_MAX); };
  const celqor::StreamDecodeStats& s = whole.stats;
  // The loop catches wrong or extra events; the index check here catches missing ones.
  if (next_event != whole.events.size() || saturated(counts.frames_received) != s.frames_received ||
      saturated(counts.frames_valid) != s.frames_valid ||
      saturated(counts.frames_crc_error) != s.frames_crc_error ||
      saturated(counts.dropped_frames) != s.dropped_frames ||
      saturated(counts.corrupt_bytes_skipped) != s.corrupt_bytes_skipped) {
    std::abort();
  }
  return 0;
}
