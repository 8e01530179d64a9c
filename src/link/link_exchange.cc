/*
 * Sends a command word over a link and gathers the reply in one buffer under a deadline and a size
 * limit. Each chunk is appended first; text mode then only looks for a line feed, while packet
 * mode scans the grown buffer for a packet, posts progress and tests for completeness. The buffer
 * and scanner live for one call, so nothing carries over between exchanges.
 */
#include "link/link_exchange.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/json_writer.h"
#include "link/packet_locator.h"

namespace celqor {

bool is_target_command_word(std::string_view word) {
  return word == "prof-status" || word == "prof-reset";
}

std::string capture_progress_json(uint64_t received, std::optional<uint64_t> expected) {
  JsonWriter out;
  out.begin_object().key("received").uint(received).key("expected");
  if (expected) {
    out.uint(*expected);
  } else {
    out.null();
  }
  out.end_object();
  return std::move(out).take();
}

Result<std::vector<uint8_t>> run_exchange(LinkIo& io, const LinkTexts& texts, std::string_view word,
                                          std::chrono::milliseconds timeout, bool packet_mode,
                                          ProgressSink* progress) {
  using Clock = std::chrono::steady_clock;

  std::vector<uint8_t> command(word.begin(), word.end());
  command.push_back('\r');
  command.push_back('\n');
  if (Status sent = io.write_all(command); !sent) {
    return make_error("Cannot send " + std::string(word) + ": " + sent.error());
  }
  const Clock::time_point deadline = Clock::now() + timeout;

  std::vector<uint8_t> reply;
  std::array<uint8_t, kReadChunkBytes> chunk;
  PacketScanner scanner;
  bool has_line_feed = false;

  // The deadline is tested only between reads, so the last read can overrun it by its own wait.
  while (Clock::now() < deadline) {
    LinkIo::ReadResult got = io.read(chunk);
    switch (got.kind) {
      case LinkIo::ReadResult::Kind::kEnd:
        return make_error(texts.closed_during_capture);
      case LinkIo::ReadResult::Kind::kError:
        return make_error(std::string(texts.read_failed) + got.error);
      case LinkIo::ReadResult::Kind::kRetry:
        if (!packet_mode && texts.text_ends_at_line_feed && has_line_feed) return reply;
        continue;
      case LinkIo::ReadResult::Kind::kData:
        break;
    }
    const size_t n = std::min(got.size, chunk.size());
    if (n == 0) continue;
    // The subtraction cannot wrap, because this check keeps the reply within the limit: at 4194304
    // bytes, 1 > 0 refuses one more.
    if (n > kMaxReplyBytes - reply.size()) return make_error(texts.exceeds_limit);
    const size_t before = reply.size();
    reply.insert(reply.end(), chunk.begin(), chunk.begin() + n);
    if (!packet_mode) {
      // Searching just the new bytes is enough, since a one-byte line feed cannot straddle two
      // chunks.
      if (!has_line_feed) has_line_feed = std::memchr(reply.data() + before, '\n', n) != nullptr;
      continue;
    }
    const std::optional<PacketLocation> located = scanner.scan(reply);
    std::optional<uint64_t> expected;
    if (located) {
      // Counted from the start of the reply: 6 bytes of text before a 20-byte packet give 26.
      expected = located->offset + located->total_length;
      // One allocation for the whole packet instead of repeated growth and copying.
      if (reply.capacity() < *expected) {
        reply.reserve(static_cast<size_t>(std::min<uint64_t>(*expected, kMaxReplyBytes)));
      }
    }
    if (progress) {
      // A progress message that cannot be delivered does not end the capture.
      try {
        progress->post(capture_progress_json(reply.size(), expected));
      } catch (...) {
      }
    }
    if (expected && reply.size() >= *expected) return reply;
  }
  // A packet still incomplete at the deadline is answered as a success, so callers cannot take
  // success to mean a whole packet.
  if (reply.empty()) return make_error(texts.no_response);
  return reply;
}

}  // namespace celqor
