#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "dwarf/debug_context.h"

namespace celqor {

// Most addresses one resolution request may carry.
inline constexpr size_t kMaxResolveAddresses = 4096;

// The address looked up for a requested non-zero address: bit 0 cleared on Arm, then one byte
// lower when adjusting return addresses (a probe of 0 stays 0).
uint64_t probe_address(uint64_t address, bool arm, bool adjust_return_addresses);

struct ResolvedAddress {
  uint64_t address = 0;  // as requested
  std::vector<SourceFrame> frames;
};

// Source frames for each address, in request order. With `adjust_return_addresses`, every
// non-zero probe is looked up one byte lower (inside the call instruction). On Arm bit 0 is cleared
// first. Address 0 and images without DWARF answer empty frames.
Result<std::vector<ResolvedAddress>> resolve_addresses(std::span<const uint8_t> bytes,
                                                       std::span<const uint64_t> addresses,
                                                       bool adjust_return_addresses);

// Fails with the text resolve_addresses answers for more than kMaxResolveAddresses addresses.
Status check_address_count(size_t count);

// The lookups of resolve_addresses in an already opened image (`context` null without DWARF),
// after its address count was checked.
std::vector<ResolvedAddress> resolve_in_image(const ElfFile& file, DebugContext* context,
                                              std::span<const uint64_t> addresses,
                                              bool adjust_return_addresses);

std::string resolved_addresses_json(const std::vector<ResolvedAddress>& resolved);

}  // namespace celqor
