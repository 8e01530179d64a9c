// Arbitrary bytes as an ELF image: the function list (reader, decompression, DWARF context and
// frame lookup), then a few addresses resolved, must neither crash nor allocate without bound; and
// lanes with readers renewed at every unit must answer what one reader answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "dwarf/elf_analysis.h"
#include "dwarf/resolve_addresses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  auto analysis = celqor::analyze_elf(bytes);
  if (!analysis.ok()) return 0;
  std::vector<uint64_t> addresses = {0, 1, 0x1000};
  for (const auto& f : analysis->functions) {
    if (addresses.size() >= 16) break;
    addresses.push_back(f.address + 2);
  }
  (void)celqor::resolve_addresses(bytes, addresses, true);
  auto one = celqor::open_debug_image(bytes, {}, {1, UINT64_MAX});
  auto lanes = celqor::open_debug_image(bytes, {}, {2, 1});
  if (!one.ok() || !lanes.ok() || !one->context || !lanes->context) return 0;
  const auto spread =
      celqor::frames_at_each(*lanes->context, addresses, celqor::ReaderUse::kRelease);
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (spread[i] != celqor::frames_at(*one->context, addresses[i])) std::abort();
  }
  return 0;
}
