#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "base/result.h"

namespace celqor {

// Largest reply an exchange accepts (a reply of exactly this size is accepted).
inline constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;
// Size of each read of the reply.
inline constexpr size_t kReadChunkBytes = 8192;
// Capture time-outs the caller may ask for, inclusive.
inline constexpr uint64_t kMinCaptureTimeoutMs = 100;
inline constexpr uint64_t kMaxCaptureTimeoutMs = 10000;
// The fixed time-out of "prof-status" and "prof-reset".
inline constexpr uint64_t kTargetCommandTimeoutMs = 1500;

inline constexpr std::string_view kDumpWord = "prof-dump";
inline constexpr char kUnsupportedTargetCommand[] = "Unsupported target command";

// True for the two words a target command may send ("prof-status", "prof-reset"), compared byte
// for byte.
bool is_target_command_word(std::string_view word);

inline bool capture_timeout_in_range(uint64_t timeout_ms) {
  return timeout_ms >= kMinCaptureTimeoutMs && timeout_ms <= kMaxCaptureTimeoutMs;
}

// The byte transport under one exchange: an open TCP stream or serial port. Reads wait at most the
// link's read time-out (50 ms).
class LinkIo {
 public:
  struct ReadResult {
    enum class Kind {
      kData,   // `size` bytes were read (size > 0)
      kEnd,    // end of stream: the peer or device closed
      kRetry,  // nothing arrived within the read time-out (or the read was interrupted)
      kError,  // any other failure; `error` is the operating system's text
    };
    Kind kind;
    size_t size = 0;
    std::string error;
  };

  virtual ~LinkIo() = default;
  // Writes all of `bytes`; on failure the operating system's error text.
  virtual Status write_all(std::span<const uint8_t> bytes) = 0;
  virtual ReadResult read(std::span<uint8_t> buffer) = 0;
};

// The texts and the one behavioural difference by which the two links' exchanges differ.
struct LinkTexts {
  const char* closed_during_capture;  // end of stream while collecting
  const char* exceeds_limit;          // reply would pass kMaxReplyBytes
  const char* read_failed;            // prefix; the OS text follows
  const char* no_response;            // nothing arrived by the deadline
  // Text mode only: end at the first empty read once a line feed has arrived (TCP does, serial
  // always waits for the deadline).
  bool text_ends_at_line_feed;
};

// The JSON text of one CaptureProgress: {"received":N,"expected":M|null}.
std::string capture_progress_json(uint64_t received, std::optional<uint64_t> expected);

// One exchange after the link has checked its time-out and prepared its input: sends `word` and
// CR LF in one write, then collects the reply until the deadline (write completion + timeout).
// Packet mode ends as soon as the located PROF-BIN packet is complete and posts one
// CaptureProgress per appended chunk on `progress` (may be null); text mode collects until the
// deadline (or the line-feed rule of `texts`). Answers every byte received, or one error text
// (bytes received before a failure are dropped).
Result<std::vector<uint8_t>> run_exchange(LinkIo& io, const LinkTexts& texts, std::string_view word,
                                          std::chrono::milliseconds timeout, bool packet_mode,
                                          ProgressSink* progress);

}  // namespace celqor
