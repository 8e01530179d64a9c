#include "stream_decoder/stream_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include "base/byte_reader.h"
#include "base/columns.h"
#include "base/crc32.h"
#include "base/json_writer.h"

namespace celqor {
namespace {

constexpr std::array<const char*, 15> kEventNames = {
    nullptr,     "ENTER",         "EXIT",         "SWITCH",      "EPOCH",
    "DROP",      "SYNC",          "SLA_BREACH",   "ISR_ENTER",   "ISR_EXIT",
    "SYNC_WAIT", "SYNC_ACQUIRED", "SYNC_RELEASE", "SLEEP_ENTER", "SLEEP_EXIT"};

constexpr size_t kFrameHeaderSize = 12;
constexpr size_t kEventSize = 8;
constexpr uint8_t kFrameMagic[4] = {'S', 'T', 'F', 'R'};

uint32_t saturated(uint64_t count) {
  return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

bool is_event_type(uint8_t type) { return type >= 1 && type <= kEventTypeMax; }

// Decodes the 8-byte event at p (which must be in bounds) and advances the running timestamp.
void append_event(const uint8_t* p, uint64_t& timestamp, std::vector<StreamEvent>& events) {
  StreamEvent event;
  event.event_type = p[0];
  event.ctx_id = p[1];
  event.delta_ticks = static_cast<uint16_t>(p[2] | (p[3] << 8));
  event.payload = detail::load<uint32_t>(p + 4, Endian::kLittle);
  timestamp += event.event_type == kEventEpoch ? event.payload : event.delta_ticks;
  event.timestamp_ticks = timestamp;
  events.push_back(event);
}

// The CRC of a frame body that starts past every byte checked so far; moves that mark to its end.
inline uint32_t checked_crc(std::span<const uint8_t> bytes, size_t begin, size_t size,
                            size_t& checked_up_to) {
  checked_up_to = begin + size;
  return crc32(bytes.subspan(begin, size));
}

// The CRC of a frame body that overlaps bytes checked before, from prefix CRCs.
[[gnu::noinline]] uint32_t overlapping_crc(std::unique_ptr<RangeCrc32>& ranges,
                                           std::span<const uint8_t> bytes, size_t begin,
                                           size_t size) {
  if (!ranges) ranges = std::make_unique<RangeCrc32>(bytes);
  return ranges->crc(begin, begin + size);
}

}  // namespace

std::string event_type_name(uint8_t type) {
  if (is_event_type(type)) return kEventNames[type];
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "UNKNOWN(0x";
  name.push_back(kHex[type >> 4]);
  name.push_back(kHex[type & 15]);
  name.push_back(')');
  return name;
}

DecodedStream decode_stream_bytes(std::span<const uint8_t> bytes, bool verify_crc) {
  DecodedStream out;
  decode_stream_bytes(bytes, verify_crc, out);
  return out;
}

namespace {

// The scan shared by the whole-buffer and the piece decoders: calls on_event(offset) for each event
// decoded, in order, and answers the offset where decoding stopped (see decode_stream_piece for a
// piece that is not the last).
template <class OnEvent>
size_t scan_stream(std::span<const uint8_t> bytes, bool verify_crc, bool last,
                   StreamScanState& state, StreamPieceCounts& counts, OnEvent&& on_event) {
  const size_t length = bytes.size();
  const uint8_t* data = bytes.data();
  size_t p = 0;
  // A rejected frame resumes the scan 4 bytes after its start, so the bodies of the frame headers
  // found next overlap bytes already checked: crafted back-to-back headers would cost a whole
  // body's CRC per 4 bytes of input. A body that starts past every byte checked so far is checked
  // directly (each byte at most once); an overlapping one from prefix CRCs, whose cost does not
  // depend on its length.
  size_t checked_up_to = 0;
  std::unique_ptr<RangeCrc32> ranges;  // made at the first overlap

  while (p < length) {
    // Whether p starts a frame, and where a frame ends, may depend on bytes past a piece.
    if (!last && length - p < kFrameHeaderSize) return p;
    if (in_bounds(length, p, kFrameHeaderSize) && std::memcmp(data + p, kFrameMagic, 4) == 0) {
      const uint16_t sequence = detail::load<uint16_t>(data + p + 4, Endian::kLittle);
      const uint16_t count = detail::load<uint16_t>(data + p + 6, Endian::kLittle);
      const uint32_t stored_crc = detail::load<uint32_t>(data + p + 8, Endian::kLittle);
      const size_t body = p + kFrameHeaderSize;
      const size_t body_size = static_cast<size_t>(count) * kEventSize;
      if (!in_bounds(length, body, body_size)) {
        if (!last) return p;
        ++counts.frames_received;
        counts.corrupt_bytes_skipped += length - p;
        return length;
      }
      ++counts.frames_received;
      if (verify_crc &&
          (body >= checked_up_to ? checked_crc(bytes, body, body_size, checked_up_to)
                                 : overlapping_crc(ranges, bytes, body, body_size)) != stored_crc) {
        ++counts.frames_crc_error;
        counts.corrupt_bytes_skipped += 4;
        p += 4;
        continue;
      }
      // A frame that repeats the previous sequence number is a retransmission, not 65,535 losses.
      if (state.have_sequence && sequence != state.previous_sequence) {
        counts.dropped_frames += static_cast<uint16_t>(sequence - state.previous_sequence - 1);
      }
      ++counts.frames_valid;
      state.have_sequence = true;
      state.previous_sequence = sequence;
      for (size_t e = body; e < body + body_size; e += kEventSize) {
        if (is_event_type(data[e])) on_event(e);
      }
      p = body + body_size;
      continue;
    }

    if (length - p < kEventSize) {
      counts.corrupt_bytes_skipped += length - p;
      return length;
    }
    const uint8_t type = data[p];
    if (type == 0) {  // padding unit
      p += kEventSize;
    } else if (is_event_type(type) &&
               (type != kEventSync ||
                detail::load<uint32_t>(data + p + 4, Endian::kLittle) == kLooseSyncPayload)) {
      on_event(p);
      p += kEventSize;
    } else {
      ++counts.corrupt_bytes_skipped;
      p += 1;
    }
  }
  return p;
}

}  // namespace

void decode_stream_bytes(std::span<const uint8_t> bytes, bool verify_crc, DecodedStream& out) {
  out.events.clear();
  out.events.reserve(bytes.size() / kEventSize);
  StreamScanState state;
  StreamPieceCounts counts;
  uint64_t timestamp = 0;
  const uint8_t* data = bytes.data();
  scan_stream(bytes, verify_crc, true, state, counts,
              [&](size_t at) { append_event(data + at, timestamp, out.events); });
  out.stats.frames_received = saturated(counts.frames_received);
  out.stats.frames_valid = saturated(counts.frames_valid);
  out.stats.frames_crc_error = saturated(counts.frames_crc_error);
  out.stats.dropped_frames = saturated(counts.dropped_frames);
  out.stats.corrupt_bytes_skipped = saturated(counts.corrupt_bytes_skipped);
}

StreamPiece decode_stream_piece(std::span<const uint8_t> bytes, bool verify_crc,
                                StreamScanState state, bool last) {
  StreamPiece piece;
  piece.state = state;
  size_t run_end = 0;
  piece.consumed = scan_stream(bytes, verify_crc, last, piece.state, piece.counts, [&](size_t at) {
    if (!piece.run_starts.empty() && at == run_end) {
      ++piece.run_lengths.back();
    } else {
      piece.run_starts.push_back(static_cast<uint32_t>(at));
      piece.run_lengths.push_back(1);
    }
    run_end = at + kEventSize;
  });
  return piece;
}

Result<std::vector<uint8_t>> stream_piece_columns(const StreamPiece& piece) {
  ColumnsWriter w("STPC");
  w.add("runStart", std::span<const uint32_t>(piece.run_starts));
  w.add("runLength", std::span<const uint32_t>(piece.run_lengths));
  w.add_scalar("consumed", static_cast<uint32_t>(piece.consumed));
  w.add_scalar("sequence", piece.state.previous_sequence, piece.state.have_sequence);
  const StreamPieceCounts& c = piece.counts;
  const std::pair<std::string_view, uint64_t> counts[] = {
      {"framesReceived", c.frames_received},
      {"framesValid", c.frames_valid},
      {"framesCrcError", c.frames_crc_error},
      {"droppedFrames", c.dropped_frames},
      {"corruptBytesSkipped", c.corrupt_bytes_skipped},
  };
  for (const auto& [name, value] : counts) w.add(name, std::span<const uint64_t>(&value, 1));
  return std::move(w).finish();
}

namespace {

// Appends text to a buffer whose capacity the caller has ensured.
class FastOut {
 public:
  explicit FastOut(char* p) : p_(p) {}
  template <size_t N>
  void lit(const char (&text)[N]) {
    std::memcpy(p_, text, N - 1);
    p_ += N - 1;
  }
  void str(const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(p_, text, n);
    p_ += n;
  }
  void num(uint64_t value) { p_ = std::to_chars(p_, p_ + 20, value).ptr; }
  char* end() const { return p_; }

 private:
  char* p_;
};

// The longest text of one event, with its separating comma.
constexpr size_t kMaxEventText = 160;

}  // namespace

std::string decoded_stream_json(const DecodedStream& stream) {
  std::string out;
  append_decoded_stream_json(stream, out);
  return out;
}

void append_decoded_stream_json(const DecodedStream& stream, std::string& out) {
  // Each event is written straight into the output buffer: this answer can hold millions of
  // events, and per-value writer bookkeeping would dominate its cost.
  size_t used = out.size();
  auto ensure = [&](size_t n) {
    if (out.size() - used < n) out.resize(std::max(out.size() * 2, used + n + 4096));
  };
  ensure(64 + stream.events.size() * 112);
  {
    FastOut w(out.data() + used);
    w.lit("{\"events\":[");
    used = static_cast<size_t>(w.end() - out.data());
  }
  bool first = true;
  for (const StreamEvent& event : stream.events) {
    ensure(kMaxEventText);
    FastOut w(out.data() + used);
    if (!first) w.lit(",");
    first = false;
    w.lit("{\"eventType\":");
    w.num(event.event_type);
    w.lit(",\"eventName\":\"");
    w.str(kEventNames[event.event_type]);
    w.lit("\",\"ctxId\":");
    w.num(event.ctx_id);
    w.lit(",\"deltaTicks\":");
    w.num(event.delta_ticks);
    w.lit(",\"payload\":");
    w.num(event.payload);
    w.lit(",\"timestampTicks\":");
    w.num(event.timestamp_ticks);
    w.lit("}");
    used = static_cast<size_t>(w.end() - out.data());
  }
  out.resize(used);
  const StreamDecodeStats& s = stream.stats;
  JsonWriter stats;
  stats.begin_object()
      .key("framesReceived")
      .uint(s.frames_received)
      .key("framesValid")
      .uint(s.frames_valid)
      .key("framesCrcError")
      .uint(s.frames_crc_error)
      .key("droppedFrames")
      .uint(s.dropped_frames)
      .key("corruptBytesSkipped")
      .uint(s.corrupt_bytes_skipped)
      .end_object();
  out.append("],\"stats\":");
  out.append(stats.str());
  out.push_back('}');
}

Result<std::vector<uint8_t>> decoded_stream_columns(const DecodedStream& stream) {
  const size_t n = stream.events.size();
  std::vector<uint8_t> types(n);
  std::vector<uint8_t> contexts(n);
  std::vector<uint16_t> deltas(n);
  std::vector<uint32_t> payloads(n);
  for (size_t i = 0; i < n; ++i) {
    const StreamEvent& e = stream.events[i];
    types[i] = e.event_type;
    contexts[i] = e.ctx_id;
    deltas[i] = e.delta_ticks;
    payloads[i] = e.payload;
  }
  ColumnsWriter w("STRM");
  w.add("eventType", std::span<const uint8_t>(types));
  w.add("ctxId", std::span<const uint8_t>(contexts));
  w.add("deltaTicks", std::span<const uint16_t>(deltas));
  w.add("payload", std::span<const uint32_t>(payloads));
  const StreamDecodeStats& s = stream.stats;
  const std::pair<std::string_view, uint32_t> counters[] = {
      {"framesReceived", s.frames_received},
      {"framesValid", s.frames_valid},
      {"framesCrcError", s.frames_crc_error},
      {"droppedFrames", s.dropped_frames},
      {"corruptBytesSkipped", s.corrupt_bytes_skipped},
  };
  for (const auto& [name, value] : counters) w.add_scalar(name, value);
  return std::move(w).finish();
}

}  // namespace celqor
