/*
 * Checks that the columnar form of a dump loses nothing that the JSON form shows. DumpFromColumns
 * rebuilds a ParsedDump from the column view alone, and the tests compare its JSON text with that
 * of the dump they started from. One test does this for the binary fixtures in both decoding
 * modes, the other for a dump built by hand from extreme values. Derived statistics are read back
 * from their columns rather than computed again, so an error in those columns shows too.
 */
#include "protocol/dump_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/columns_reader.h"
#include "testing/golden_files.h"

namespace celqor {
namespace {

using testing::column_values;
using testing::ColumnsView;

// The dump the columns hold, read back by name; absent optional blocks have empty columns.
class DumpFromColumns {
 public:
  explicit DumpFromColumns(const ColumnsView& view) : view_(view) {}

  ParsedDump dump() {
    ParsedDump d;
    ProfilerHeader& h = d.header;
    // Columns carry these fields as u32, so the casts return them to the width of the struct
    // member. The writer widened them from that same width.
    h.version = static_cast<uint16_t>(u32("version"));
    h.record_count = static_cast<uint16_t>(u32("recordCount"));
    h.frequency = u32("frequency");
    h.dropped_functions = static_cast<uint16_t>(u32("droppedFunctions"));
    h.stack_overflows = static_cast<uint16_t>(u32("stackOverflows"));
    h.unmatched_exits = static_cast<uint16_t>(u32("unmatchedExits"));
    h.stale_frames = static_cast<uint16_t>(u32("staleFrames"));
    h.context_overflows = static_cast<uint16_t>(u32("contextOverflows"));
    h.time_mode = static_cast<uint8_t>(u32("timeMode"));
    h.time_mode_name = text("timeModeName");
    h.header_flags = static_cast<uint8_t>(u32("headerFlags"));
    h.header_size = u32("headerSize");
    h.probe_overhead = static_cast<uint16_t>(u32("probeOverhead"));
    h.nested_overhead = static_cast<uint16_t>(u32("nestedOverhead"));
    h.session_id = u32("sessionId");
    // One column stands for the whole block, because the writer passes the same presence flag to
    // all five. With a count of 0 the optional stays unset and the JSON shows null.
    if (view_.columns.at("ext.elfChecksum").count == 1) {
      ExtendedMetadata e;
      const std::string uuid = text("ext.targetUuid");
      for (size_t i = 0; i < e.target_uuid.size(); ++i) {
        // Two characters make one byte: byte 3 comes from characters 6 and 7, and "0A" gives 10.
        e.target_uuid[i] = static_cast<uint8_t>(std::stoul(uuid.substr(2 * i, 2), nullptr, 16));
      }
      e.elf_checksum = u32("ext.elfChecksum");
      e.build_timestamp = u32("ext.buildTimestamp");
      e.git_commit = text("ext.gitCommit");
      e.compiler_flags = text("ext.compilerFlags");
      h.ext_metadata = e;
    }
    // The crash block is tested apart from the extended metadata, as a dump can have either one
    // without the other.
    if (view_.columns.at("crash.reasonCode").count == 1) {
      CrashDumpInfo c;
      c.reason_code = static_cast<uint16_t>(u32("crash.reasonCode"));
      c.reason_name = text("crash.reasonName");
      c.timestamp = u32("crash.timestamp");
      c.payload_len = u32("crash.payloadLen");
      c.header_crc32 = u32("crash.headerCrc32");
      h.crash_info = c;
    }
    d.trailer_crc32 = u32("trailerCrc32");
    // This column is one byte wide, so it is read as uint8_t and not through the u32 helper.
    d.crc_valid = column_values<uint8_t>(view_.columns.at("crcValid")).at(0) != 0;

    const auto fn = all<uint32_t>("fnAddress");
    const auto caller = all<uint32_t>("callerSite");
    const auto calls = all<uint32_t>("callCount");
    const auto lo = all<uint32_t>("minCycles");
    const auto hi = all<uint32_t>("maxCycles");
    const auto jitter = all<uint32_t>("jitterCycles");
    const auto sigma = all<uint32_t>("stddevCycles");
    const auto p50 = all<uint32_t>("p50Cycles");
    const auto p99 = all<uint32_t>("p99Cycles");
    const auto total = all<uint64_t>("totalCycles");
    const auto avg = all<double>("avgCycles");
    const auto buckets = all<uint16_t>("buckets");
    // The number of records is taken from fnAddress, so two records must come with 16 bucket
    // values.
    EXPECT_EQ(buckets.size(), fn.size() * 8);
    for (size_t i = 0; i < fn.size(); ++i) {
      MetricRecord r;
      // at() throws when another column is shorter than fnAddress, which fails the test instead of
      // reading past the end.
      r.fn_address = fn.at(i);
      r.caller_site = caller.at(i);
      r.call_count = calls.at(i);
      r.total_cycles = total.at(i);
      r.min_cycles = lo.at(i);
      r.max_cycles = hi.at(i);
      r.avg_cycles = avg.at(i);
      r.jitter_cycles = jitter.at(i);
      r.stddev_cycles = sigma.at(i);
      r.p50_cycles = p50.at(i);
      r.p99_cycles = p99.at(i);
      // Record 1 takes values 8 to 15. The cast is there because iterator offsets are signed.
      std::copy_n(buckets.begin() + static_cast<std::ptrdiff_t>(8 * i), 8, r.buckets.begin());
      d.records.push_back(r);
    }
    return d;
  }

 private:
  template <class T>
  std::vector<T> all(const std::string& name) {
    const testing::ColumnView& column = view_.columns.at(name);
    // A column written with another element width is reported by name here, before its values are
    // compared.
    EXPECT_EQ(testing::column_width(column.type), sizeof(T)) << name;
    return column_values<T>(column);
  }
  // at(0) throws on an empty column, so members of an optional block may be read only after its
  // count has been tested.
  uint32_t u32(const std::string& name) { return all<uint32_t>(name).at(0); }
  std::string text(const std::string& name) {
    const testing::ColumnView& column = view_.columns.at(name);
    EXPECT_EQ(column.type, ColumnType::kString) << name;
    // Two steps: the column gives an index, and the string table gives the text for it.
    return view_.strings.at(column_values<uint32_t>(column).at(0));
  }

  // Held by reference, so the view must outlive this object. In the tests it is a local that lasts
  // to the end of the scope.
  const ColumnsView& view_;
};

// The parameter is the file name of a fixture without ".bin".
class GoldenDumpColumnsTest : public ::testing::TestWithParam<std::string> {};

// The golden fixtures' JSON answers, rebuilt from the columns alone: every value survives.
TEST_P(GoldenDumpColumnsTest, HoldTheJsonAnswer) {
  const auto dir = std::filesystem::path(CELQOR_TESTDATA) / "dump";
  const std::string raw = testing::read_whole_file(dir / (GetParam() + ".bin"));
  const std::vector<uint8_t> bytes(raw.begin(), raw.end());
  // The two modes can give different dumps for the same bytes: a cut file fails in strict mode but
  // yields its whole records in salvage mode.
  for (const bool salvage : {false, true}) {
    const Result<ParsedDump> dump = parse_binary_dump(bytes, salvage);
    // A refused fixture leaves no dump to compare, and the test goes on with the other mode.
    if (!dump) continue;
    const Result<std::vector<uint8_t>> columns = parsed_dump_columns(*dump);
    ASSERT_TRUE(columns) << columns.error();
    const Result<ColumnsView> view = testing::read_columns(*columns);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->schema, kDumpColumnsSchema);
    // Comparing texts also catches a changed average, since the JSON holds the shortest digits
    // that read back as the same double.
    EXPECT_EQ(parsed_dump_json(DumpFromColumns(*view).dump()), parsed_dump_json(*dump))
        << GetParam() << (salvage ? " salvage" : " strict");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoldenDumpColumnsTest,
    ::testing::ValuesIn(testing::golden_stems(std::filesystem::path(CELQOR_TESTDATA) / "dump",
                                              ".bin")),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// 64-bit totals beyond 2^53 and every 32-bit extreme keep their exact values.
TEST(DumpColumns, KeepExtremeValues) {
  ParsedDump dump;
  dump.header.version = 5;
  MetricRecord r;
  r.fn_address = 0xFFFFFFFFu;
  r.caller_site = 0xFFFFFFFFu;
  r.call_count = 3;
  // This is 2^64 - 1, which no double can hold exactly, so a detour through double would change
  // it. Divided by the 3 calls it gives the average below, set by hand because no decoder runs
  // here.
  r.total_cycles = 0xFFFFFFFFFFFFFFFFull;
  r.avg_cycles = 6148914691236517205.0;
  // The ends differ by one, so reversed or shifted buckets would not compare equal.
  r.buckets = {65535, 0, 1, 2, 3, 4, 5, 65534};
  // The second record has caller site 0 and thus covers the root edge. It also makes the reader
  // step past the first histogram.
  dump.records = {r, MetricRecord{}};
  const Result<std::vector<uint8_t>> columns = parsed_dump_columns(dump);
  ASSERT_TRUE(columns);
  const Result<ColumnsView> view = testing::read_columns(*columns);
  ASSERT_TRUE(view);
  const ParsedDump back = DumpFromColumns(*view).dump();
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.records[0].total_cycles, r.total_cycles);
  EXPECT_EQ(back.records[0].avg_cycles, r.avg_cycles);
  EXPECT_EQ(back.records[0].buckets, r.buckets);
  EXPECT_EQ(parsed_dump_json(back), parsed_dump_json(dump));
}

}  // namespace
}  // namespace celqor
