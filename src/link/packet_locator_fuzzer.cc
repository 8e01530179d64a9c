// Any bytes: the locator never reads past the buffer, and a located packet starts at a "PROF"
// magic inside it. The resuming scanner agrees with the full scan on every split.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/packet_locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto found = celqor::locate_packet(bytes);
  if (found) {
    if (found->offset + 8 > size || std::memcmp(data + found->offset, "PROF", 4) != 0) std::abort();
    if (found->total_length < 20 || found->total_length > 3'145'812) std::abort();
  }
  celqor::PacketScanner scanner;
  const size_t split = size == 0 ? 0 : data[0] % (size + 1);
  (void)scanner.scan(bytes.first(split));
  if (scanner.scan(bytes) != found) std::abort();
  return 0;
}
