#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/histogram_estimators.h"

namespace celqor {

// The 96-byte block that follows a version 5 header with flag bit 0.
struct ExtendedMetadata {
  std::array<uint8_t, 16> target_uuid{};
  uint32_t elf_checksum = 0;  // CRC-32 of the firmware's whole ELF file
  uint32_t build_timestamp = 0;
  std::string git_commit;      // up to the first zero byte of 40, lossy UTF-8
  std::string compiler_flags;  // up to the first zero byte of 32, lossy UTF-8
};

// The 20-byte CRSH header in front of a dump written after a fault.
struct CrashDumpInfo {
  uint16_t reason_code = 0;
  std::string reason_name;
  uint32_t timestamp = 0;
  uint32_t payload_len = 0;   // as stored, even when fewer bytes followed
  uint32_t header_crc32 = 0;  // as stored, not the computed value
};

struct ProfilerHeader {
  uint16_t version = 0;
  uint16_t record_count = 0;  // as declared; salvage may return fewer records
  uint32_t frequency = 0;     // target clock in Hz
  uint16_t dropped_functions = 0;
  uint16_t stack_overflows = 0;
  uint16_t unmatched_exits = 0;
  uint16_t stale_frames = 0;
  uint16_t context_overflows = 0;
  uint8_t time_mode = 0;
  std::string time_mode_name;
  uint8_t header_flags = 0;
  uint64_t header_size = 0;  // payload offset of the first record (header plus extended block)
  uint16_t probe_overhead = 0;
  uint16_t nested_overhead = 0;
  uint32_t session_id = 0;
  std::optional<ExtendedMetadata> ext_metadata;
  std::optional<CrashDumpInfo> crash_info;
};

// One caller edge and the statistics estimated from its histogram. The decoder attaches no symbols:
// the placeholder names below are derived from the addresses (and written into the JSON as
// `functionName`, `callerName` and `sourceLocation`).
struct MetricRecord {
  uint32_t fn_address = 0;
  uint32_t caller_site = 0;  // return address of the measured call; 0 for a root edge
  uint32_t call_count = 0;
  uint64_t total_cycles = 0;
  uint32_t min_cycles = 0;
  uint32_t max_cycles = 0;
  double avg_cycles = 0;       // total / calls; 0 without calls
  uint32_t jitter_cycles = 0;  // max - min; 0 when max < min
  uint32_t stddev_cycles = 0;
  uint32_t p50_cycles = 0;
  uint32_t p99_cycles = 0;
  Histogram buckets{};

  // "0x" and the function address as eight upper-case hex digits.
  std::string function_name() const;
  // "<root>" for caller site 0, else "0x" and the caller site as eight upper-case hex digits.
  std::string caller_name() const;
  // "??:0": no source location before symbols are applied.
  static constexpr std::string_view source_location() { return "??:0"; }
};

struct ParsedDump {
  ProfilerHeader header;
  std::vector<MetricRecord> records;
  uint32_t trailer_crc32 = 0;  // 0 when the dump had no trailer (salvage only)
  bool crc_valid = false;
};

// The u64 little-endian value at `offset`. Callers check the bounds first; a read that would pass
// the end answers 0.
uint64_t read_u64_le(std::span<const uint8_t> bytes, size_t offset);

// Decodes one PROF-BIN dump (versions 2 to 5, optionally behind a CRSH header). Strict mode fails
// on a bad CRSH header CRC, a cut record area or a trailer CRC mismatch; `salvage` skips the CRSH
// check, returns the whole records that fit and reports a bad or missing trailer through crc_valid.
// Every failure is one error text and no partial result.
Result<ParsedDump> parse_binary_dump(std::span<const uint8_t> bytes, bool salvage);

// The compact JSON text of a ParsedDump, keys in declaration order.
std::string parsed_dump_json(const ParsedDump& dump);

}  // namespace celqor
