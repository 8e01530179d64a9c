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
