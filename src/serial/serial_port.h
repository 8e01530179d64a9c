#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "link/link_exchange.h"

namespace celqor {

// An open serial port: 8N1 at the caller's baud rate, no flow control, raw mode, reads waiting at
// most 50 ms, held exclusively (TIOCEXCL plus an advisory flock, since root ignores TIOCEXCL). The
// DTR/RTS lines are left as they are. Closes the port when destroyed.
class SerialPort final : public LinkIo {
 public:
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort() override;

  // Opens `path` unchanged; on failure the operating system's error text.
  static Result<SerialPort> open(const std::string& path, uint32_t baud_rate);

  // Discards bytes the device sent that nobody has read.
  Status discard_input();
  Status write_all(std::span<const uint8_t> bytes) override;
  ReadResult read(std::span<uint8_t> buffer) override;

 private:
  explicit SerialPort(int fd) : fd_(fd) {}
  void close();
  UniqueFd fd_;
};

// Steps after the link check: discards the input, sends `word` and collects the reply with the
// serial texts. Text mode always runs until the deadline. The port stays open whatever happens.
Result<std::vector<uint8_t>> exchange_port(SerialPort& port, std::string_view word,
                                           uint64_t timeout_ms, ProgressSink* progress);

// Sets an arbitrary baud rate on a tty (termios2), for rates without a Bnnn constant. 0 or errno.
int set_custom_baud_rate(int fd, uint32_t baud_rate);

}  // namespace celqor
