#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace celqor {

// One decoded PROF-STREAM event. timestamp_ticks is the running timestamp after this event, counted
// from the start of the decoded buffer: an EPOCH event adds its payload, every other its delta.
struct StreamEvent {
  uint8_t event_type = 0;
  uint8_t ctx_id = 0;
  uint16_t delta_ticks = 0;
  uint32_t payload = 0;
  uint64_t timestamp_ticks = 0;
};

// Integrity counters; each saturates at UINT32_MAX instead of wrapping.
struct StreamDecodeStats {
  uint32_t frames_received = 0;
  uint32_t frames_valid = 0;
  uint32_t frames_crc_error = 0;
  uint32_t dropped_frames = 0;
  uint32_t corrupt_bytes_skipped = 0;
};

struct DecodedStream {
  std::vector<StreamEvent> events;
  StreamDecodeStats stats;
};

// Event types 1..14 (see event_type_name).
inline constexpr uint8_t kEventEpoch = 4;
inline constexpr uint8_t kEventSync = 6;
inline constexpr uint8_t kEventTypeMax = 14;
// A loose SYNC event counts only with this payload (bytes 4D 52 54 53 in stream order).
inline constexpr uint32_t kLooseSyncPayload = 0x5354524D;

// The name of an event type: "ENTER" .. "SLEEP_EXIT" for 1..14, otherwise "UNKNOWN(0xNN)".
std::string event_type_name(uint8_t type);

// Decodes a PROF-STREAM buffer: STFR frames (12-byte header: "STFR", u16 sequence, u16 count,
// u32 CRC-32 of the events) and loose 8-byte events. Never fails; whatever cannot be decoded is
// skipped and counted. With verify_crc, a frame whose CRC does not match is rejected and the scan
// resumes 4 bytes after its start.
DecodedStream decode_stream_bytes(std::span<const uint8_t> bytes, bool verify_crc);
// The same, into `out` (cleared first), reusing its storage.
void decode_stream_bytes(std::span<const uint8_t> bytes, bool verify_crc, DecodedStream& out);

// Where the decoding of a stream stands between two of its pieces: the sequence number of the
// last frame accepted, if any.
struct StreamScanState {
  bool have_sequence = false;
  uint16_t previous_sequence = 0;
};

// The counts of one piece of a stream, unbounded: the stream's counters are their sums, each
// stopping at UINT32_MAX.
struct StreamPieceCounts {
  uint64_t frames_received = 0;
  uint64_t frames_valid = 0;
  uint64_t frames_crc_error = 0;
  uint64_t dropped_frames = 0;
  uint64_t corrupt_bytes_skipped = 0;
};

// One piece of a stream, decoded. Its events are not copied out: each run names consecutive 8-byte
// events of the piece, by the byte offset of the first and their number, in stream order.
struct StreamPiece {
  // Bytes of the piece whose decoding is settled (all of them for the last piece); the next piece
  // starts with the bytes from this offset on.
  size_t consumed = 0;
  StreamScanState state;  // after the piece
  StreamPieceCounts counts;
  std::vector<uint32_t> run_starts;
  std::vector<uint32_t> run_lengths;
};

// The longest frame: its header and 65,535 events. A piece at least this long (and not the last)
// always settles some of its bytes.
inline constexpr size_t kMaxStreamFrameBytes = 12 + 8 * size_t{65535};

// Decodes a stream that arrives in consecutive pieces: `bytes` (shorter than 4 GiB) continues the
// stream after `state`, the state the previous piece ended in (the default one for the first
// piece). Unless the piece is the `last`, decoding stops before the first position whose outcome
// depends on bytes past the piece (a frame header or frame cut by its end, or fewer than 12 bytes
// left) and counts nothing for it. Decoded in turn, each piece starting where the one before
// settled, the pieces give the events and counts that decode_stream_bytes gives for the whole.
StreamPiece decode_stream_piece(std::span<const uint8_t> bytes, bool verify_crc,
                                StreamScanState state, bool last);

// The page's binary form of a StreamPiece: a columnar answer (base/columns.h) of schema "STPC"
// with the u32 columns "runStart" and "runLength" (one element per run), the u32 scalar
// "consumed", the u32 column "sequence" holding the sequence number of the last frame accepted (no
// element before the first), and one u64 element per count, named as the stream's counters
// ("framesReceived" ...).
Result<std::vector<uint8_t>> stream_piece_columns(const StreamPiece& piece);

// Writes a DecodedStream as compact JSON ({"events": [...], "stats": {...}}).
std::string decoded_stream_json(const DecodedStream& stream);
// The same, appended to `out`, reusing its storage.
void append_decoded_stream_json(const DecodedStream& stream, std::string& out);

// The page's binary form of a DecodedStream: a columnar answer (layout in base/columns.h) of schema
// "STRM" with one element per event in the columns u8 "eventType", u8 "ctxId", u16 "deltaTicks" and
// u32 "payload", and one u32 per counter, each named as its JSON key ("framesReceived" ...). The
// running timestamps are left out (they would double the answer): a reader adds them up from the
// events in order, as the decoder does (EPOCH its payload, every other event its delta). An error
// only when the answer would reach 4 GiB.
Result<std::vector<uint8_t>> decoded_stream_columns(const DecodedStream& stream);

}  // namespace celqor
