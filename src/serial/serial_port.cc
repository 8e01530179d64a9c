/*
 * Implements the serial side of a link on a Linux tty. open() takes a fixed path: descriptor,
 * terminal check, locks, line settings, and last the switch to blocking mode. After that,
 * exchange_port clears old input and hands the port to run_exchange together with the serial
 * texts. Reads are bounded by poll, not by the terminal's own timer, so a silent line gives
 * control back to the caller regularly.
 */
#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_io.h"
#include "base/os_error.h"

namespace celqor {
namespace {

// Longest wait of a single read(); it bounds how late a caller can notice that its own deadline
// has passed.
constexpr int kReadTimeoutMs = 50;

constexpr LinkTexts kSerialTexts{
    .closed_during_capture = "Serial device closed during capture",
    .exceeds_limit = "Serial capture exceeds 4 MiB",
    .read_failed = "Serial capture read failed: ",
    .no_response = "No telemetry response received from target",
    .text_ends_at_line_feed = false,
};

// The termios constant for a standard rate; 0 when there is none.
speed_t standard_speed(uint32_t baud) {
  // The Bnnn constants are codes that need not equal the rate, so the number cannot be passed on
  // directly. For example 9600 gives B9600, while 250000 has no constant and falls to the default.
  switch (baud) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 576000:
      return B576000;
    case 921600:
      return B921600;
    case 1000000:
      return B1000000;
    case 1152000:
      return B1152000;
    case 1500000:
      return B1500000;
    case 2000000:
      return B2000000;
    case 2500000:
      return B2500000;
    case 3000000:
      return B3000000;
    case 3500000:
      return B3500000;
    case 4000000:
      return B4000000;
    default:
      // No rate listed above maps to 0, which is the value of B0 (hang up), so configure() can use
      // it as the sign for a custom rate.
      return 0;
  }
}

// Raw 8N1, no flow control, receiver on, modem control lines ignored. HUPCL is left as found so
// that opening does not change what closing does to DTR.
int configure(int fd, uint32_t baud) {
  termios tio{};
  // Starting from the current settings keeps every flag that is not changed below.
  if (tcgetattr(fd, &tio) != 0) return errno;
  // Turns off echo, line editing, signal characters and CR/LF translation, so binary data passes
  // unchanged. The lines below also settle what this call leaves alone, such as stop bits and
  // hardware flow control.
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // A read returns as soon as one byte is there. With VMIN at 0, a read without data would return
  // 0, which read() reports as the end of the device.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = standard_speed(baud);
  if (speed != 0 && cfsetspeed(&tio, speed) != 0) return errno;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return errno;
  // Has to come after tcsetattr: the function reads the settings back from the kernel and replaces
  // only the speed, so raw mode must already be in force. At 250000 baud the speed stays as found
  // until this call.
  if (speed == 0) return set_custom_baud_rate(fd, baud);
  return 0;
}

}  // namespace

SerialPort::SerialPort(SerialPort&& other) noexcept : fd_(std::move(other.fd_)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  // Without this check a self-assignment would close the port it is meant to keep.
  if (this != &other) {
    close();
    fd_ = std::move(other.fd_);
  }
  return *this;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  // Nothing to do without a descriptor. Otherwise exclusive mode is lifted first, while the
  // descriptor is still usable: it belongs to the terminal, not the descriptor, and could outlast
  // this close if something else keeps the terminal open.
  if (!fd_) return;
  (void)ioctl(fd_.get(), TIOCNXCL);
  fd_.reset();  // closing also releases the flock
}

Result<SerialPort> SerialPort::open(const std::string& path, uint32_t baud_rate) {
  // c_str() would end at the embedded NUL and open a different, shorter path, so such a name is
  // answered as a file that does not exist.
  if (path.find('\0') != std::string::npos) return make_error(os_error_text(ENOENT));
  // O_NONBLOCK so that the open does not wait for a carrier; cleared once CLOCAL is set.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return make_error(last_os_error_text());
  SerialPort port(fd);  // closes on every failure below
  // Paths such as /dev/null open without error but have no line settings.
  if (!isatty(fd)) return make_error(os_error_text(ENOTTY));
  // Advisory lock first: another holder keeps its settings untouched.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // flock reports a held lock as EWOULDBLOCK; as EBUSY it reads "Device or resource busy", the
    // same error an open gets when TIOCEXCL turns it away.
    return make_error(os_error_text(errno == EWOULDBLOCK ? EBUSY : errno));
  }
  if (ioctl(fd, TIOCEXCL) != 0) return make_error(last_os_error_text());
  if (int error = configure(fd, baud_rate); error != 0) return make_error(os_error_text(error));
  // Only O_NONBLOCK is removed from the flags. From here on a write waits for room in the output
  // buffer instead of failing with EAGAIN.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return make_error(last_os_error_text());
  }
  return port;
}

Status SerialPort::discard_input() {
  // TCIFLUSH drops received bytes only; output still waiting to be sent is kept.
  if (tcflush(fd_.get(), TCIFLUSH) != 0) return make_error(last_os_error_text());
  return {};
}

Status SerialPort::write_all(std::span<const uint8_t> bytes) {
  // The qualified name is needed because the member function hides the free one; unqualified, the
  // call would look up this method.
  if (auto failed = celqor::write_all(fd_.get(), bytes)) return make_error(failed->text());
  return {};
}

LinkIo::ReadResult SerialPort::read(std::span<uint8_t> buffer) {
  pollfd p{fd_.get(), POLLIN, 0};
  const int ready = ::poll(&p, 1, kReadTimeoutMs);
  // A silent line is not an error and not the end: the caller is told to try again.
  if (ready == 0) return {ReadResult::Kind::kRetry, 0, {}};
  if (ready < 0) {
    if (errno == EINTR) return {ReadResult::Kind::kRetry, 0, {}};
    return {ReadResult::Kind::kError, 0, last_os_error_text()};
  }
  // Readable, hung up or failed: the read itself tells which.
  const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
  // The buffer must not be empty, since a read of zero bytes returns 0 and would be taken for the
  // end of the device.
  if (n > 0) return {ReadResult::Kind::kData, static_cast<size_t>(n), {}};
  if (n == 0) return {ReadResult::Kind::kEnd, 0, {}};
  if (errno == EINTR) return {ReadResult::Kind::kRetry, 0, {}};
  return {ReadResult::Kind::kError, 0, last_os_error_text()};
}

Result<std::vector<uint8_t>> exchange_port(SerialPort& port, std::string_view word,
                                           uint64_t timeout_ms, ProgressSink* progress) {
  // Done before the word is sent; otherwise leftovers of an earlier exchange could be collected as
  // the start of this reply.
  if (Status s = port.discard_input(); !s) {
    return make_error("Cannot clear serial input: " + s.error());
  }
  return run_exchange(port, kSerialTexts, word, std::chrono::milliseconds(timeout_ms),
                      progress != nullptr, progress);
}

}  // namespace celqor
