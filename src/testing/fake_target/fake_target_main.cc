// fake-target: the stand-in firmware command port as a process, for scripted end-to-end tests of
// the link commands through the headless harness.
//
//   fake-target (--tcp | --pty) [--version V] [--records N] [--extended] [--prefix TEXT]
//               [--truncate N] [--oversize] [--chunk N] [--delay-ms N] [--close-after]
//               [--packet FILE] [--status TEXT] [--reset TEXT] [--close-after-dumps N]
//               [--changing]
//
// Prints one line, "tcp 127.0.0.1:PORT" or "pty /dev/pts/N", then serves until standard input
// closes. The dump reply is PREFIX followed by the packet (cut to its first N bytes with
// --truncate); --oversize replies with 4 MiB + 1 bytes of text instead. With --changing every
// record of the packet changes after each reply (one more call, 1000 more cycles), so each dump
// differs from the one before, as a running target's do.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "fake_target/fake_target.h"

int main(int argc, char** argv) {
  using celqor::fake::Behaviour;
  using celqor::fake::FakeTarget;
  bool pty = false;
  int version = 5;
  int records = 3;
  bool extended = false;
  bool oversize = false;
  bool changing = false;
  long truncate = -1;
  std::string prefix;
  std::string packet_file;
  Behaviour behaviour;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "fake-target: %s needs a value\n", argv[i]);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--tcp")
      pty = false;
    else if (arg == "--pty")
      pty = true;
    else if (arg == "--version")
      version = std::atoi(next());
    else if (arg == "--records")
      records = std::atoi(next());
    else if (arg == "--extended")
      extended = true;
    else if (arg == "--prefix")
      prefix = next();
    else if (arg == "--truncate")
      truncate = std::atol(next());
    else if (arg == "--oversize")
      oversize = true;
    else if (arg == "--chunk")
      behaviour.dump.chunk = std::strtoul(next(), nullptr, 10);
    else if (arg == "--delay-ms")
      behaviour.dump.delay = std::chrono::milliseconds(std::atoi(next()));
    else if (arg == "--close-after")
      behaviour.dump.close_after = true;
    else if (arg == "--packet")
      packet_file = next();
    else if (arg == "--status")
      behaviour.status = next();
    else if (arg == "--reset")
      behaviour.reset = next();
    else if (arg == "--close-after-dumps")
      behaviour.close_after_dumps = std::strtoul(next(), nullptr, 10);
    else if (arg == "--changing")
      changing = true;
    else {
      std::fprintf(stderr, "fake-target: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (oversize) {
    behaviour.dump.bytes.assign(4 * 1024 * 1024 + 1, 'x');
  } else {
    behaviour.dump.bytes.assign(prefix.begin(), prefix.end());
    std::vector<uint8_t> packet;
    if (!packet_file.empty()) {
      std::ifstream in(packet_file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "fake-target: cannot read %s\n", packet_file.c_str());
        return 2;
      }
      packet.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      packet = celqor::fake::build_prof_packet(static_cast<uint16_t>(version),
                                               static_cast<uint16_t>(records), extended);
    }
    if (truncate >= 0 && static_cast<size_t>(truncate) < packet.size()) packet.resize(truncate);
    if (changing) behaviour.dump.changing_at = behaviour.dump.bytes.size();
    behaviour.dump.bytes.insert(behaviour.dump.bytes.end(), packet.begin(), packet.end());
  }
  auto target = pty ? FakeTarget::start_pty(behaviour) : FakeTarget::start_tcp(behaviour);
  if (pty)
    std::printf("pty %s\n", target->device_path().c_str());
  else
    std::printf("tcp %s\n", target->endpoint().c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
