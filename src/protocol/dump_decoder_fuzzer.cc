// Any bytes either decode or fail with a text, in strict and in salvage mode; salvage never fails
// where strict mode succeeds, and what both decode agrees.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/dump_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto strict = celqor::parse_binary_dump(bytes, false);
  const auto salvage = celqor::parse_binary_dump(bytes, true);
  if (strict.ok()) {
    if (!salvage.ok() || !strict->crc_valid) std::abort();
    if (strict->records.size() != strict->header.record_count) std::abort();
    if (celqor::parsed_dump_json(*strict) != celqor::parsed_dump_json(*salvage)) std::abort();
  } else if (strict.error().empty()) {
    std::abort();
  }
  if (salvage.ok()) {
    if (salvage->records.size() > salvage->header.record_count) std::abort();
    if (salvage->records.size() * 24 > size) std::abort();
    (void)celqor::parsed_dump_json(*salvage);
  }
  return 0;
}
