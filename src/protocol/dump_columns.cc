/*
 * Turns a decoded dump into one byte buffer of named columns. parsed_dump_columns creates a single
 * ColumnsWriter and passes it by reference first to write_header and then to write_records, so
 * both add to the same output. Header values become columns of one element, while record members
 * become columns with one element per record. A block that the dump lacks still gets its column
 * names, but with no elements, so a reader finds the same set of names for any dump.
 */
#include "protocol/dump_columns.h"

#include <array>
#include <span>
#include <string>
#include <utility>

#include "base/columns.h"

namespace celqor {
namespace {

// The high half of a byte comes first and leading zeros stay: 0x0A gives "0A". A 16-byte UUID is
// therefore 32 characters, and a reader can cut it at fixed positions.
std::string hex_upper(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// The column holds the index that intern() returned, not the characters. When the value is absent,
// nothing is interned and the span has length 0, so the placeholder index 0 is not written.
void text(ColumnsWriter& w, std::string_view name, std::string_view value, bool present = true) {
  const uint32_t index = present ? w.intern(value) : 0;
  w.add_strings(name, std::span<const uint32_t>(&index, present ? 1 : 0));
}

void write_header(ColumnsWriter& w, const ParsedDump& dump) {
  const ProfilerHeader& h = dump.header;
  // Narrower fields widen to uint32_t by themselves. The 64-bit header_size needs the cast,
  // because braces reject a narrowing conversion.
  const std::pair<std::string_view, uint32_t> scalars[] = {
      {"version", h.version},
      {"recordCount", h.record_count},
      {"frequency", h.frequency},
      {"droppedFunctions", h.dropped_functions},
      {"stackOverflows", h.stack_overflows},
      {"unmatchedExits", h.unmatched_exits},
      {"staleFrames", h.stale_frames},
      {"contextOverflows", h.context_overflows},
      {"timeMode", h.time_mode},
      {"headerFlags", h.header_flags},
      {"headerSize", static_cast<uint32_t>(h.header_size)},
      {"probeOverhead", h.probe_overhead},
      {"nestedOverhead", h.nested_overhead},
      {"sessionId", h.session_id},
      {"trailerCrc32", dump.trailer_crc32},
  };
  for (const auto& [name, value] : scalars) w.add_scalar(name, value);
  const uint8_t crc_valid = dump.crc_valid ? 1 : 0;
  w.add("crcValid", std::span<const uint8_t>(&crc_valid, 1));
  text(w, "timeModeName", h.time_mode_name);

  // A default block stands in for a missing one so that the fields can be read without a test on
  // each line. The ext flag then has to go with each of the five columns, or defaults would look
  // like real data.
  const bool ext = h.ext_metadata.has_value();
  const ExtendedMetadata e = h.ext_metadata.value_or(ExtendedMetadata{});
  text(w, "ext.targetUuid", hex_upper(e.target_uuid), ext);
  w.add_scalar("ext.elfChecksum", e.elf_checksum, ext);
  w.add_scalar("ext.buildTimestamp", e.build_timestamp, ext);
  text(w, "ext.gitCommit", e.git_commit, ext);
  text(w, "ext.compilerFlags", e.compiler_flags, ext);

  const bool crash = h.crash_info.has_value();
  const CrashDumpInfo c = h.crash_info.value_or(CrashDumpInfo{});
  w.add_scalar("crash.reasonCode", c.reason_code, crash);
  text(w, "crash.reasonName", c.reason_name, crash);
  w.add_scalar("crash.timestamp", c.timestamp, crash);
  w.add_scalar("crash.payloadLen", c.payload_len, crash);
  w.add_scalar("crash.headerCrc32", c.header_crc32, crash);
}

// One u32 column of a record member.
template <class Get>
void record_column(ColumnsWriter& w, std::string_view name,
                   const std::vector<MetricRecord>& records, Get get) {
  // Without records this is an empty vector, and the column is still added with no elements.
  std::vector<uint32_t> values(records.size());
  for (size_t i = 0; i < records.size(); ++i) values[i] = get(records[i]);
  w.add(name, std::span<const uint32_t>(values));
}

// Element i of each column belongs to record i, so all of them must be filled in the order of the
// vector.
void write_records(ColumnsWriter& w, const std::vector<MetricRecord>& records) {
  record_column(w, "fnAddress", records, [](const MetricRecord& r) { return r.fn_address; });
  record_column(w, "callerSite", records, [](const MetricRecord& r) { return r.caller_site; });
  record_column(w, "callCount", records, [](const MetricRecord& r) { return r.call_count; });
  record_column(w, "minCycles", records, [](const MetricRecord& r) { return r.min_cycles; });
  record_column(w, "maxCycles", records, [](const MetricRecord& r) { return r.max_cycles; });
  record_column(w, "jitterCycles", records, [](const MetricRecord& r) { return r.jitter_cycles; });
  record_column(w, "stddevCycles", records, [](const MetricRecord& r) { return r.stddev_cycles; });
  record_column(w, "p50Cycles", records, [](const MetricRecord& r) { return r.p50_cycles; });
  record_column(w, "p99Cycles", records, [](const MetricRecord& r) { return r.p99_cycles; });

  // These members do not fit record_column, which would cut a 64-bit total to 32 bits and drop the
  // fraction of an average.
  std::vector<uint64_t> total(records.size());
  std::vector<double> average(records.size());
  std::vector<uint16_t> buckets;
  buckets.reserve(records.size() * Histogram{}.size());
  for (size_t i = 0; i < records.size(); ++i) {
    total[i] = records[i].total_cycles;
    average[i] = records[i].avg_cycles;
    // Histograms are laid end to end: with eight buckets each, record 2 takes elements 16 to 23.
    buckets.insert(buckets.end(), records[i].buckets.begin(), records[i].buckets.end());
  }
  w.add("totalCycles", std::span<const uint64_t>(total));
  w.add("avgCycles", std::span<const double>(average));
  w.add("buckets", std::span<const uint16_t>(buckets));
}

}  // namespace

Result<std::vector<uint8_t>> parsed_dump_columns(const ParsedDump& dump) {
  ColumnsWriter w(kDumpColumnsSchema);
  write_header(w, dump);
  write_records(w, dump.records);
  // finish() is called on the moved writer, so no column may be added after this point.
  return std::move(w).finish();
}

}  // namespace celqor
