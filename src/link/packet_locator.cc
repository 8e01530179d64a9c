#include "link/packet_locator.h"

#include <cstring>

#include "base/byte_reader.h"
#include "protocol/prof_bin_layout.h"

namespace celqor {
namespace {

constexpr uint8_t kMagic[4] = {'P', 'R', 'O', 'F'};
constexpr size_t kMinCandidate = 8;  // magic, version and record count
constexpr size_t kFlagsOffset = 23;

// Outcome of looking at one candidate offset.
enum class Candidate { kNone, kFound, kHeaderIncomplete };

Candidate look_at(std::span<const uint8_t> bytes, size_t i, PacketLocation& out) {
  if (std::memcmp(bytes.data() + i, kMagic, sizeof kMagic) != 0) return Candidate::kNone;
  const auto layout = prof_bin_layout(*load_at<uint16_t>(bytes, i + 4));
  if (!layout) return Candidate::kNone;
  if (!in_bounds(bytes.size(), i, layout->header)) return Candidate::kHeaderIncomplete;
  const size_t count = *load_at<uint16_t>(bytes, i + 6);
  const bool extended = layout->header == 32 && (bytes[i + kFlagsOffset] & 1) != 0;
  out = PacketLocation{i, layout->header + count * layout->record +
                              (extended ? kProfBinExtendedBlockSize : 0) + kProfBinTrailerSize};
  return Candidate::kFound;
}

// Scans offsets [from, size - 8]. Answers the location, or nullopt with `resume` set to the first
// offset that a longer buffer must look at again.
std::optional<PacketLocation> scan_from(std::span<const uint8_t> bytes, size_t from,
                                        size_t& resume) {
  resume = from;
  if (bytes.size() < kMinCandidate) return std::nullopt;
  const size_t last = bytes.size() - kMinCandidate;
  size_t i = from;
  while (i <= last) {
    // Jump to the next 'P'; candidates start only there.
    const void* p = std::memchr(bytes.data() + i, kMagic[0], last - i + 1);
    if (!p) {
      i = last + 1;
      break;
    }
    i = static_cast<size_t>(static_cast<const uint8_t*>(p) - bytes.data());
    PacketLocation found;
    switch (look_at(bytes, i, found)) {
      case Candidate::kFound:
        resume = i;
        return found;
      case Candidate::kHeaderIncomplete:
        resume = i;
        return std::nullopt;
      case Candidate::kNone:
        ++i;
        break;
    }
  }
  resume = i;
  return std::nullopt;
}

}  // namespace

std::optional<PacketLocation> locate_packet(std::span<const uint8_t> bytes) {
  size_t resume = 0;
  return scan_from(bytes, 0, resume);
}

std::optional<PacketLocation> PacketScanner::scan(std::span<const uint8_t> bytes) {
  if (found_) return found_;
  found_ = scan_from(bytes, next_, next_);
  return found_;
}

}  // namespace celqor
