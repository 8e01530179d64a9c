/*
 * Turns a list of raw addresses into source frames and writes the outcome as JSON.
 * resolve_addresses checks the count, opens the image and hands it to resolve_in_image, which
 * turns addresses into probes, looks them up in one batch and puts the frames back in request
 * order. resolved_addresses_json then prints the addresses as requested, not the probes.
 */
#include "dwarf/resolve_addresses.h"

#include "base/json_writer.h"
#include "dwarf/elf_analysis.h"

namespace celqor {

uint64_t probe_address(uint64_t address, bool arm, bool adjust_return_addresses) {
  uint64_t probe = arm ? (address & ~uint64_t{1}) : address;
  // With Arm and adjusting, 0x8001 becomes 0x8000 and then 0x7fff. The zero test keeps an Arm
  // request for address 1, already cleared to 0, from wrapping round.
  if (adjust_return_addresses && probe != 0) probe -= 1;
  return probe;
}

Status check_address_count(size_t count) {
  if (count > kMaxResolveAddresses) {
    return make_error("At most " + std::to_string(kMaxResolveAddresses) +
                      " addresses can be resolved per request.");
  }
  return {};
}

std::vector<ResolvedAddress> resolve_in_image(const ElfFile& file, DebugContext* context,
                                              std::span<const uint64_t> addresses,
                                              bool adjust_return_addresses) {
  const bool arm = file.architecture() == "Arm";
  std::vector<ResolvedAddress> out;
  out.reserve(addresses.size());
  for (const uint64_t address : addresses) out.push_back(ResolvedAddress{address, {}});
  if (!context) return out;
  // Address 0 is never looked up.
  std::vector<size_t> looked_up;
  // Grows in step with looked_up: probes[i] belongs to out[looked_up[i]], which is how the frames
  // find their way back past skipped zeros.
  std::vector<uint64_t> probes;
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (addresses[i] == 0) continue;
    looked_up.push_back(i);
    probes.push_back(probe_address(addresses[i], arm, adjust_return_addresses));
  }
  auto frames = frames_at_each(*context, probes, ReaderUse::kKeep);
  for (size_t i = 0; i < looked_up.size(); ++i) out[looked_up[i]].frames = std::move(frames[i]);
  return out;
}

Result<std::vector<ResolvedAddress>> resolve_addresses(std::span<const uint8_t> bytes,
                                                       std::span<const uint64_t> addresses,
                                                       bool adjust_return_addresses) {
  // Checked first, so that an oversized request costs no parsing of the image.
  if (auto count = check_address_count(addresses.size()); !count) {
    return std::move(count).take_error();
  }
  return with_debug_context(bytes, [&](const ElfFile& file, DebugContext* context) {
    return resolve_in_image(file, context, addresses, adjust_return_addresses);
  });
}

std::string resolved_addresses_json(const std::vector<ResolvedAddress>& resolved) {
  JsonWriter out;
  out.reserve(resolved.size() * 128);
  out.begin_array();
  for (const ResolvedAddress& r : resolved) {
    out.begin_object();
    out.key("address").uint(r.address);
    out.key("frames").begin_array();
    for (const SourceFrame& frame : r.frames) write_source_frame(out, frame);
    out.end_array();
    out.end_object();
  }
  out.end_array();
  return std::move(out).take();
}

}  // namespace celqor
