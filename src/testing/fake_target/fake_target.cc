/*
 * Plays the device end of a link for tests, over loopback TCP or a pseudo-terminal. One thread
 * reads newline-ended commands, records them and replies as the current Behaviour says, while the
 * test thread changes that behaviour, injects bytes, cuts the connection or waits for progress.
 * The mutex guards the behaviour, the recorded commands, the counters and time stamps, and the
 * connection descriptor; a pipe wakes the thread out of poll. The packet functions build a dump
 * with a valid checksum and advance one in place, so that successive dumps can differ.
 */
#include "fake_target/fake_target.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/crc32.h"
#include "base/file_io.h"

namespace celqor::fake {
namespace {

// Little-endian store into bytes that must already exist; nothing here grows the vector or checks
// the position.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in[at + i];
  return v;
}
uint64_t get64(const std::vector<uint8_t>& in, size_t at) {
  return get32(in, at) | (static_cast<uint64_t>(get32(in, at + 4)) << 32);
}

// Any version outside 2..4 gets the 32 bytes of version 5, so advance_prof_packet checks the range
// before it asks.
size_t header_bytes(uint16_t version) {
  switch (version) {
    case 2:
      return 16;
    case 3:
      return 24;
    case 4:
      return 28;
    default:
      return 32;
  }
}

}  // namespace

// The size is header, optional 96-byte extension, records and a 4-byte checksum. An extended
// version 5 packet with 2 records takes 32 + 96 + 2 * 48 + 4 = 228 bytes. The extended flag has no
// effect on other versions.
std::vector<uint8_t> build_prof_packet(uint16_t version, uint16_t count, bool extended) {
  const size_t header = header_bytes(version);
  const size_t record = version == 5 ? 48 : 24;
  const bool ext = version == 5 && extended;
  const size_t records_at = header + (ext ? 96 : 0);
  // Zero-filled, so the fields not stored below read as 0.
  std::vector<uint8_t> out(records_at + count * record + 4, 0);
  std::memcpy(out.data(), "PROF", 4);
  put16(out, 4, version);
  put16(out, 6, count);
  put32(out, 8, 168'000'000);  // clock frequency
  // The low bit of byte 23 announces the extension; advance_prof_packet reads the same bit to find
  // the records.
  if (version >= 3 && ext) out[23] = 1;
  for (uint32_t r = 0; r < count; ++r) {
    const size_t at = records_at + r * record;
    const uint32_t address = 0x08000100u + r * 0x40u;
    if (version == 5) {
      put32(out, at, address);
      // Points 4 bytes past the previous record's address: record 1 is at 0x08000140 and holds
      // 0x08000104, while record 0 is at 0x08000100. The first record has no predecessor and holds
      // 0.
      put32(out, at + 4, r == 0 ? 0 : address - 0x3Cu);
      put32(out, at + 8, 10 + r);
      put64(out, at + 16, 1000ull * (10 + r));
      put32(out, at + 24, 50);
      put32(out, at + 28, 200);
      put16(out, at + 32, static_cast<uint16_t>(10 + r));
    } else {
      put32(out, at, address);
      put32(out, at + 4, 10 + r);
      put64(out, at + 8, 1000ull * (10 + r));
      put32(out, at + 16, 50);
      put32(out, at + 20, 200);
    }
  }
  const size_t trailer = out.size() - 4;
  // The checksum covers everything before itself, so it has to be computed after the last field is
  // stored.
  put32(out, trailer, celqor::crc32(std::span<const uint8_t>(out.data(), trailer)));
  return out;
}

// Adds one call and 1000 cycles to each record, which keeps the average of 1000 cycles per call
// that build_prof_packet sets up: 10 calls and 10000 cycles become 11 and 11000. All checks come
// before the first write, so a false result leaves the bytes unchanged.
bool advance_prof_packet(std::vector<uint8_t>& bytes, size_t at) {
  // The position is compared first because the unsigned subtraction would wrap if it lay past the
  // end.
  if (at > bytes.size() || bytes.size() - at < 8 ||
      std::memcmp(bytes.data() + at, "PROF", 4) != 0) {
    return false;
  }
  const uint16_t version = static_cast<uint16_t>(bytes[at + 4] | (bytes[at + 5] << 8));
  const size_t count = static_cast<size_t>(bytes[at + 6] | (bytes[at + 7] << 8));
  if (version < 2 || version > 5) return false;
  const size_t header = header_bytes(version);
  const bool ext = version == 5 && bytes.size() - at > 23 && (bytes[at + 23] & 1) != 0;
  const size_t record = version == 5 ? 48 : 24;
  const size_t records_at = at + header + (ext ? 96 : 0);
  const size_t trailer = records_at + count * record;
  if (trailer > bytes.size() || bytes.size() - trailer < 4) return false;
  // Calls and total cycles: at +8 and +16 in a version 5 record, at +4 and +8 before it.
  const size_t calls = version == 5 ? 8 : 4;
  const size_t total = version == 5 ? 16 : 8;
  for (size_t r = records_at; r < trailer; r += record) {
    put32(bytes, r + calls, get32(bytes, r + calls) + 1);
    put64(bytes, r + total, get64(bytes, r + total) + 1000);
  }
  // The checksum starts at the packet, not at the buffer, so bytes in front of it do not count.
  put32(bytes, trailer, celqor::crc32(std::span<const uint8_t>(bytes.data() + at, trailer - at)));
  return true;
}

std::unique_ptr<FakeTarget> FakeTarget::start_tcp(Behaviour behaviour) {
  std::unique_ptr<FakeTarget> t(new FakeTarget());
  t->behaviour_ = std::move(behaviour);
  if (pipe2(t->wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  t->listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(t->listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below; tests running
  // side by side do not collide.
  addr.sin_port = 0;
  if (bind(t->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(t->listen_fd_, 4) != 0) {
    throw std::runtime_error("fake target cannot listen");
  }
  socklen_t size = sizeof addr;
  getsockname(t->listen_fd_, reinterpret_cast<sockaddr*>(&addr), &size);
  t->port_ = ntohs(addr.sin_port);
  // Started last, when every field the thread reads is set. The raw pointer stays valid because
  // the destructor joins the thread.
  t->thread_ = std::thread([raw = t.get()] { raw->serve_tcp(); });
  return t;
}

std::unique_ptr<FakeTarget> FakeTarget::start_pty(Behaviour behaviour) {
  std::unique_ptr<FakeTarget> t(new FakeTarget());
  t->behaviour_ = std::move(behaviour);
  if (pipe2(t->wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("fake target cannot open a pseudo-terminal");
  }
  t->device_path_ = ptsname(master);
  // Holding the slave side open keeps the master readable while the product closes and reopens the
  // device; with no slave open, Linux fails reads on the master.
  t->slave_hold_ = open(t->device_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t->slave_hold_ < 0) throw std::runtime_error("fake target cannot open the pty slave");
  termios tio{};
  tcgetattr(t->slave_hold_, &tio);
  cfmakeraw(&tio);  // no echo or line editing before the product configures the port
  tcsetattr(t->slave_hold_, TCSANOW, &tio);
  t->conn_fd_ = master;
  t->thread_ = std::thread([raw = t.get()] { raw->serve_pty(); });
  return t;
}

// The flag is set before the wake byte, so the woken thread sees it. Descriptors are closed after
// the join, when the thread can no longer use them.
FakeTarget::~FakeTarget() {
  stop_ = true;
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (conn_fd_ >= 0) close(conn_fd_);
  if (slave_hold_ >= 0) close(slave_hold_);
  if (listen_fd_ >= 0) close(listen_fd_);
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

// Takes effect at the next command or accepted connection. A reply already under way goes on with
// the copy it took.
void FakeTarget::set_behaviour(Behaviour behaviour) {
  std::lock_guard<std::mutex> lock(mutex_);
  behaviour_ = std::move(behaviour);
}

// Waits up to 200 * 10 ms = 2 s for a connection and gives up silently after that. The lock is
// held while writing so that the descriptor is not closed meanwhile. A valid listening descriptor
// marks the TCP kind.
void FakeTarget::send_unsolicited(const std::vector<uint8_t>& bytes) {
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (conn_fd_ >= 0) {
        write_all(conn_fd_, listen_fd_ >= 0, bytes.data(), bytes.size());
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void FakeTarget::close_connection() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (conn_fd_ < 0) return;
  if (listen_fd_ >= 0) {
    // The serve thread sees end of stream and closes its descriptor.
    shutdown(conn_fd_, SHUT_RDWR);
    return;
  }
  // The device goes away: both sides of the pty that this process holds are closed.
  close(conn_fd_);
  // Cleared so that the destructor does not close the same number twice.
  conn_fd_ = -1;
  if (slave_hold_ >= 0) close(slave_hold_);
  slave_hold_ = -1;
  (void)!write(wake_[1], "c", 1);
}

std::vector<std::string> FakeTarget::commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::chrono::steady_clock::time_point FakeTarget::last_dump_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_dump_sent_;
}

// Stamped just before the final chunk is written, whereas last_dump_sent() is stamped after it.
// The receiver may have the whole dump before that later stamp, so this one is the lower bound for
// timing.
std::chrono::steady_clock::time_point FakeTarget::last_dump_writing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_dump_writing_;
}

// Commands are recorded before they are answered, so true does not mean that the reply has been
// sent. Gives up after about 2 s.
bool FakeTarget::wait_commands(size_t n) const {
  for (int i = 0; i < 200; ++i) {
    if (commands().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Counts connections whose greeting step is over, even if the greeting was empty. Those dropped by
// close_on_accept are not counted.
bool FakeTarget::wait_greeted(size_t n) const {
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (greeted_ >= n) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Serves one connection at a time; a second client waits in the listen queue until the first is
// done.
void FakeTarget::serve_tcp() {
  while (!stop_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The 200 ms limit makes the loop look at the stop flag again even without a wake byte.
    if (poll(fds, 2, 200) <= 0) continue;
    if (fds[1].revents) {
      char c;
      (void)!read(wake_[0], &c, 1);
      continue;
    }
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Behaviour now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now = behaviour_;
    }
    if (now.close_on_accept) {
      close(fd);
      continue;
    }
    {
      // Published before the greeting goes out, so send_unsolicited may get in ahead of it;
      // wait_greeted lets a test rule that out.
      std::lock_guard<std::mutex> lock(mutex_);
      conn_fd_ = fd;
    }
    if (!now.greeting.empty()) {
      write_all(fd, true, reinterpret_cast<const uint8_t*>(now.greeting.data()),
                now.greeting.size());
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++greeted_;
    }
    serve_connection(fd, true);
    // Clearing and closing under one lock keeps the other methods from using a descriptor number
    // that is already closed.
    std::lock_guard<std::mutex> lock(mutex_);
    if (conn_fd_ == fd) conn_fd_ = -1;
    close(fd);
  }
}

void FakeTarget::serve_pty() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd = conn_fd_;
  }
  serve_connection(fd, false);
}

// Returns true when the target is stopping and false when the connection has ended. An incomplete
// line is kept between reads: "prof-st" followed by "atus\r\nprof-" answers "prof-status" and
// keeps "prof-".
bool FakeTarget::serve_connection(int fd, bool is_socket) {
  std::string pending;
  char buffer[4096];
  while (!stop_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, 200) <= 0) continue;
    // Looked at before the descriptor is read, because close_connection has already closed the pty
    // when it sends 'c'.
    if (fds[1].revents) {
      char c;
      (void)!read(wake_[0], &c, 1);
      if (c == 'c') return false;  // pty closed by close_connection
      continue;
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!answer(fd, is_socket, line)) return false;
    }
  }
  return true;
}

// Returns false when the connection is finished. A silent target and an unknown command both leave
// it open, with the line recorded and no reply.
bool FakeTarget::answer(int fd, bool is_socket, const std::string& line) {
  Behaviour now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(line);
    now = behaviour_;
  }
  if (now.silent) return true;
  auto send_text = [&](const std::string& text) {
    return write_all(fd, is_socket, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  if (line == "prof-status") return send_text(now.status);
  if (line == "prof-reset") return send_text(now.reset);
  if (line != "prof-dump") return true;

  const DumpReply& dump = now.dump;
  // Chunk 0 sends the dump in one write. Otherwise 10 bytes with a chunk of 4 go out as 4, 4 and
  // 2, with the delay before each of them, the first included.
  const size_t chunk = dump.chunk == 0 ? dump.bytes.size() : dump.chunk;
  for (size_t at = 0; at < dump.bytes.size(); at += chunk) {
    if (dump.delay.count() > 0) std::this_thread::sleep_for(dump.delay);
    // Tested after the sleep, so that the destructor need not wait for the rest of a slow dump.
    if (stop_) return false;
    const size_t n = std::min(chunk, dump.bytes.size() - at);
    if (at + n == dump.bytes.size()) {
      std::lock_guard<std::mutex> lock(mutex_);
      last_dump_writing_ = std::chrono::steady_clock::now();
    }
    if (!write_all(fd, is_socket, dump.bytes.data() + at, n)) return false;
  }
  bool close_now = dump.close_after;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Advances the stored behaviour, not the local copy, so the change shows in the next dump.
    if (behaviour_.dump.changing_at) {
      advance_prof_packet(behaviour_.dump.bytes, *behaviour_.dump.changing_at);
    }
    last_dump_sent_ = std::chrono::steady_clock::now();
    ++dumps_sent_;
    // The count runs across connections and is not reset here, so once the limit is reached each
    // later dump closes its connection too.
    if (now.close_after_dumps > 0 && dumps_sent_ >= now.close_after_dumps) close_now = true;
  }
  if (close_now) {
    if (is_socket) {
      // A socket is only shut down, since serve_tcp closes it; the pty has no such owner and is
      // closed below.
      shutdown(fd, SHUT_RDWR);
    } else {
      std::lock_guard<std::mutex> lock(mutex_);
      close(conn_fd_);
      conn_fd_ = -1;
      if (slave_hold_ >= 0) close(slave_hold_);
      slave_hold_ = -1;
    }
    return false;
  }
  return true;
}

bool FakeTarget::write_all(int fd, bool is_socket, const uint8_t* data, size_t size) {
  // The called function's result tests true on failure, hence the negation: true here means all
  // bytes were written.
  return !celqor::write_all(fd, std::span(data, size), {.socket = is_socket});
}

}  // namespace celqor::fake
