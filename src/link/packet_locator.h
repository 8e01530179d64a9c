#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace celqor {

// Where a PROF-BIN packet starts inside a reply and how long it is in total (header, optional
// extended block, records and the 4-byte CRC-32 trailer), whether or not all of it has arrived.
struct PacketLocation {
  size_t offset = 0;
  size_t total_length = 0;
  bool operator==(const PacketLocation&) const = default;
};

// The packet-length rule over a byte buffer. Scans for the first "PROF" magic followed by a valid
// version (2..5); a candidate with another version is skipped. When the first valid candidate's
// header has not fully arrived, answers nullopt without looking further.
//
// Fields read (little-endian): magic "PROF" at 0, version u16 at 4, record count u16 at 6, and for
// version 5 the header flags byte at 23 (bit 0: a 96-byte extended metadata block follows).
//
//   version | header bytes | record bytes
//      2    |      16      |      24
//      3    |      24      |      24
//      4    |      28      |      24
//      5    |      32      |      48
//
// total length = header + count * record + (96 when extended) + 4
std::optional<PacketLocation> locate_packet(std::span<const uint8_t> bytes);

// locate_packet over a buffer that only ever grows by appending, resuming where the last scan
// stopped. Every answer equals locate_packet over the whole buffer passed to that call: bytes
// already passed over never change, and a candidate whose header is incomplete is looked at again.
class PacketScanner {
 public:
  // `bytes` must start with the bytes of every earlier call (the same buffer, grown).
  std::optional<PacketLocation> scan(std::span<const uint8_t> bytes);
  void reset() { *this = PacketScanner(); }

 private:
  size_t next_ = 0;  // first offset not yet ruled out
  std::optional<PacketLocation> found_;
};

}  // namespace celqor
