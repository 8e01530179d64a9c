#pragma once

// A stand-in for the firmware's command port, for tests and benchmarks of the target links; not
// part of the product. It serves one TCP listener on 127.0.0.1 (one connection at a time) or one
// pseudo-terminal, reads CR LF terminated command words and answers:
//   "prof-dump"   the configured dump reply (a PROF-BIN packet, optionally chunked with delays,
//                 preceded by text, truncated, oversized, or followed by a close)
//   "prof-status" a status line
//   "prof-reset"  an acknowledgement
// Other lines are recorded and not answered.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace celqor::fake {

// A PROF-BIN packet with a valid CRC-32 trailer: the header of `version` (2..5), `count` records of
// a fixed pattern and, for version 5 with `extended`, the 96-byte metadata block.
std::vector<uint8_t> build_prof_packet(uint16_t version, uint16_t count, bool extended = false);

// Changes every record of the PROF-BIN packet that starts at `at` in `bytes` (versions 2..5, laid
// out as build_prof_packet does, with or without the extended block): one more call and 1000 more
// total cycles each; the trailer CRC-32 is written again. False, with `bytes` unchanged, when no
// whole packet starts there.
bool advance_prof_packet(std::vector<uint8_t>& bytes, size_t at);

struct DumpReply {
  std::vector<uint8_t> bytes;          // everything sent for one "prof-dump"
  size_t chunk = 0;                    // bytes per write; 0 sends all at once
  std::chrono::milliseconds delay{0};  // before each write
  bool close_after = false;            // close the connection (pty: the device) once sent
  // After each reply, every record of the packet at `changing_at` in `bytes` changes
  // (advance_prof_packet), so no two replies are alike; none leaves the reply as it is.
  std::optional<size_t> changing_at;
};

struct Behaviour {
  DumpReply dump;
  std::string status = "profiler running records=3\n";
  std::string reset = "profiler reset ok\n";
  std::string greeting;          // sent right after a TCP accept
  bool close_on_accept = false;  // TCP: accept and close at once
  bool silent = false;           // read commands but never answer
  size_t close_after_dumps = 0;  // close (pty: the device) once this many dump replies were sent
};

class FakeTarget {
 public:
  // Listens on 127.0.0.1 at an ephemeral port.
  static std::unique_ptr<FakeTarget> start_tcp(Behaviour behaviour);
  // Opens a pseudo-terminal; the product opens device_path().
  static std::unique_ptr<FakeTarget> start_pty(Behaviour behaviour);
  ~FakeTarget();

  uint16_t port() const { return port_; }
  const std::string& device_path() const { return device_path_; }
  std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

  void set_behaviour(Behaviour behaviour);
  // Writes bytes that nobody asked for (a boot banner, a late reply) to the open connection or
  // pty; waits until a TCP connection exists.
  void send_unsolicited(const std::vector<uint8_t>& bytes);
  // Closes the open TCP connection, or the pty's master side (the device goes away).
  void close_connection();
  // Command lines received so far, without CR LF.
  std::vector<std::string> commands() const;
  // When the last byte of the latest dump reply was written.
  std::chrono::steady_clock::time_point last_dump_sent() const;
  // When the write of the latest dump reply's last bytes began. A reader can have the bytes (and
  // act on them) before last_dump_sent(), which the writer takes once its write has returned.
  std::chrono::steady_clock::time_point last_dump_writing() const;
  // Waits until `n` command lines have been received (or 2 s pass).
  bool wait_commands(size_t n) const;
  // Waits until `n` TCP connections have been accepted and greeted (or 2 s pass). After it, the
  // greeting is in the client's receive queue, where a capture's drain finds it.
  bool wait_greeted(size_t n) const;

 private:
  FakeTarget() = default;
  void serve_tcp();
  void serve_pty();
  // Reads from `fd` until it closes or stop; answers complete lines. False when `fd` closed.
  bool serve_connection(int fd, bool is_socket);
  bool answer(int fd, bool is_socket, const std::string& line);
  bool write_all(int fd, bool is_socket, const uint8_t* data, size_t size);

  mutable std::mutex mutex_;
  Behaviour behaviour_;
  std::vector<std::string> commands_;
  std::chrono::steady_clock::time_point last_dump_sent_{};
  std::chrono::steady_clock::time_point last_dump_writing_{};
  size_t dumps_sent_ = 0;
  size_t greeted_ = 0;  // TCP connections accepted and greeted
  int listen_fd_ = -1;
  int conn_fd_ = -1;     // open TCP connection or pty master; guarded by mutex_
  int slave_hold_ = -1;  // keeps the pty's slave side open so the master never sees a hang-up
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  uint16_t port_ = 0;
  std::string device_path_;
  std::thread thread_;
};

}  // namespace celqor::fake
