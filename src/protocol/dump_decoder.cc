/*
 * Decodes a binary dump into a ParsedDump and writes such a dump as JSON. parse_binary_dump takes
 * off an optional CRSH header, reads the PROF header as its version lays it out, then the
 * fixed-size records, and last checks the trailer CRC. Sizes are tested before the area they cover
 * is read, and the later steps rely on those tests. read_record also derives the average, the
 * jitter and the estimates, so the JSON side just prints stored values. There the header goes
 * through JsonWriter, while RecordText composes each record in a reused buffer.
 */
#include "protocol/dump_decoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/json_writer.h"
#include "base/utf8.h"
#include "protocol/prof_bin_layout.h"

namespace celqor {
namespace {

// CRSH header: "CRSH", 2 reserved bytes, u16 reason, u32 timestamp, u32 payload length, u32 CRC-32
// of bytes 0..15.
constexpr size_t kCrashHeaderSize = 20;
// The fields before the checksum take 4 + 2 + 2 + 4 + 4 = 16 bytes. The stored CRC at 16 to 19 is
// not part of its own sum.
constexpr size_t kCrashCrcCovered = 16;
// Version (u16 at 4) is the shortest prefix that still says what follows.
constexpr size_t kMinimumPrefix = 6;
constexpr size_t kTrailerSize = kProfBinTrailerSize;
constexpr size_t kExtendedBlockSize = kProfBinExtendedBlockSize;
// Together with the 16-byte UUID and two u32 values, the two text fields fill the extended block:
// 16 + 4 + 4 + 40 + 32 = 96.
constexpr size_t kGitCommitSize = 40;
constexpr size_t kCompilerFlagsSize = 32;
constexpr uint8_t kExtendedFlag = 0x01;

constexpr char kInvalidMagic[] = "Invalid magic signature (expected b\"PROF\")";

// The array type admits just literals of four letters plus the terminator, which is not compared.
// Input shorter than four bytes answers false before memcmp runs.
bool starts_with(std::span<const uint8_t> bytes, const char (&magic)[5]) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

// The code is the index into the table, so the order of the names is part of the format: 3 gives
// "BROWNOUT". A code past the end is no error and keeps its number, as in "UNKNOWN(7)".
std::string reason_name(uint16_t code) {
  static constexpr const char* kNames[] = {"NONE",   "HARDFAULT",  "WATCHDOG", "BROWNOUT",
                                           "ASSERT", "SLA_BREACH", "USER"};
  if (code < std::size(kNames)) return kNames[code];
  return "UNKNOWN(" + std::to_string(code) + ")";
}

// An unknown mode does not fail the dump: 2 gives "unknown(2)". Version 2 stores no mode, so its 0
// reads as "wall".
std::string time_mode_name(uint8_t mode) {
  if (mode == 0) return "wall";
  if (mode == 1) return "active";
  return "unknown(" + std::to_string(mode) + ")";
}

std::string crc_mismatch(const char* what, uint32_t calculated, uint32_t expected) {
  // The longer of the two labels in use, "CRSH header CRC-32", makes a text of 71 characters.
  // snprintf would cut a longer one at the end of the buffer.
  char text[96];
  std::snprintf(text, sizeof text, "%s mismatch: calculated 0x%08X, expected 0x%08X", what,
                calculated, expected);
  return text;
}

// Writes "0x" and eight upper-case hex digits (the placeholder name of an unresolved address) at p;
// answers the end.
char* put_address_name(char* p, uint32_t address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *p++ = '0';
  *p++ = 'x';
  // The shift runs from 28 down to 0, so the highest digit comes first and zeros are kept: 0x800
  // gives "0x00000800". No terminator is written, so the caller must have ten bytes free and carry
  // the length itself.
  for (int i = 0; i < 8; ++i) *p++ = kHex[(address >> (28 - 4 * i)) & 15];
  return p;
}

constexpr size_t kAddressNameSize = 10;
constexpr std::string_view kRootCaller = "<root>";

// A zero-padded text field: the bytes up to the first zero (all of them when there is none).
std::string padded_text(std::span<const uint8_t> field) {
  // A full 40-character commit hash leaves no room for a zero, so a null result from memchr means
  // the whole field is text. The cut comes before the decoding, which keeps the padding out of the
  // string.
  const auto* end = static_cast<const uint8_t*>(std::memchr(field.data(), 0, field.size()));
  return decode_utf8_lossy(field.first(end ? size_t(end - field.data()) : field.size()));
}

ExtendedMetadata read_extended(std::span<const uint8_t> block) {
  // The reads follow the stored order and must stay in it: UUID at 0, checksum at 16, timestamp at
  // 20, commit at 24, flags at 64.
  ByteReader in(block);
  ExtendedMetadata ext;
  const auto uuid = in.bytes(ext.target_uuid.size());
  std::copy(uuid.begin(), uuid.end(), ext.target_uuid.begin());
  ext.elf_checksum = in.u32();
  ext.build_timestamp = in.u32();
  ext.git_commit = padded_text(in.bytes(kGitCommitSize));
  ext.compiler_flags = padded_text(in.bytes(kCompilerFlagsSize));
  return ext;
}

// Decodes the record at p; the caller has checked that the whole record area is in bounds.
MetricRecord read_record(const uint8_t* p, bool v5) {
  MetricRecord r;
  // These loads work from a bare pointer and know no end. They rely on the record count having
  // been cut to what fits.
  auto u32 = [p](size_t off) { return detail::load<uint32_t>(p + off, Endian::kLittle); };
  auto u64 = [p](size_t off) { return detail::load<uint64_t>(p + off, Endian::kLittle); };
  // The older layout has neither caller site nor histogram. Both keep their zero defaults, so
  // those records appear as root edges with empty buckets.
  if (v5) {
    r.fn_address = u32(0);
    r.caller_site = u32(4);
    r.call_count = u32(8);
    r.total_cycles = u64(16);
    r.min_cycles = u32(24);
    r.max_cycles = u32(28);
    for (size_t i = 0; i < r.buckets.size(); ++i) {
      // The eight buckets take bytes 32 to 47 of the record.
      r.buckets[i] = detail::load<uint16_t>(p + 32 + 2 * i, Endian::kLittle);
    }
  } else {
    r.fn_address = u32(0);
    r.call_count = u32(4);
    r.total_cycles = u64(8);
    r.min_cycles = u32(16);
    r.max_cycles = u32(20);
  }
  // Without calls the division could give NaN, which the JSON would show as null. The division is
  // done in double: 10 cycles over 4 calls give 2.5.
  r.avg_cycles = r.call_count == 0 ? 0.0 : static_cast<double>(r.total_cycles) / r.call_count;
  // The subtraction is unsigned. A minimum of 9 with a maximum of 5 would wrap to 4294967292, so
  // that case gives 0.
  r.jitter_cycles = r.max_cycles < r.min_cycles ? 0 : r.max_cycles - r.min_cycles;
  // This must follow the average, which is one of its inputs.
  const EdgeEstimates e = estimate_edge(r.buckets, r.min_cycles, r.max_cycles, r.avg_cycles);
  r.p50_cycles = e.p50;
  r.p99_cycles = e.p99;
  r.stddev_cycles = e.stddev;
  return r;
}

// Key and value on one line read as the record they write.
// clang-format off
void write_header(JsonWriter& json, const ProfilerHeader& h) {
  json.begin_object()
      .key("version").uint(h.version)
      .key("recordCount").uint(h.record_count)
      .key("frequency").uint(h.frequency)
      .key("droppedFunctions").uint(h.dropped_functions)
      .key("stackOverflows").uint(h.stack_overflows)
      .key("unmatchedExits").uint(h.unmatched_exits)
      .key("staleFrames").uint(h.stale_frames)
      .key("contextOverflows").uint(h.context_overflows)
      .key("timeMode").uint(h.time_mode)
      .key("timeModeName").string(h.time_mode_name)
      .key("headerFlags").uint(h.header_flags)
      .key("headerSize").uint(h.header_size)
      .key("probeOverhead").uint(h.probe_overhead)
      .key("nestedOverhead").uint(h.nested_overhead)
      .key("sessionId").uint(h.session_id)
      .key("extMetadata");
  // The key is already written, so both branches must supply a value. Null keeps the key in the
  // output when the block is absent.
  if (h.ext_metadata) {
    const ExtendedMetadata& e = *h.ext_metadata;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uuid;
    for (uint8_t b : e.target_uuid) {
      uuid.push_back(kHex[b >> 4]);
      uuid.push_back(kHex[b & 15]);
    }
    json.begin_object()
        .key("targetUuid").string(uuid)
        .key("elfChecksum").uint(e.elf_checksum)
        .key("buildTimestamp").uint(e.build_timestamp)
        .key("gitCommit").string(e.git_commit)
        .key("compilerFlags").string(e.compiler_flags)
        .end_object();
  } else {
    json.null();
  }
  json.key("crashInfo");
  if (h.crash_info) {
    const CrashDumpInfo& c = *h.crash_info;
    json.begin_object()
        .key("reasonCode").uint(c.reason_code)
        .key("reasonName").string(c.reason_name)
        .key("timestamp").uint(c.timestamp)
        .key("payloadLen").uint(c.payload_len)
        .key("headerCrc32").uint(c.header_crc32)
        .end_object();
  } else {
    json.null();
  }
  json.end_object();
}
// clang-format on

// Appends one record's JSON object at a cursor. Records are the bulk of a dump's answer (up to
// 65,535 of them), so they are composed in a stack buffer from fixed key texts and handed to the
// writer as one value; every string in them is a fixed ASCII form that needs no escaping.
class RecordText {
  // The two digits of each value from 0 to 99, end to end: the pair for 42 is at positions 84 and
  // 85.
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

 public:
  // The returned view points into buf_, and the next call overwrites it. The caller must hand it
  // on before composing another record.
  std::string_view compose(const MetricRecord& r) {
    p_ = buf_;
    lit("{\"fnAddress\":").num(r.fn_address);
    lit(",\"callerSite\":").num(r.caller_site);
    lit(",\"functionName\":\"");
    p_ = put_address_name(p_, r.fn_address);
    lit("\",\"callerName\":\"");
    // This repeats the rule of MetricRecord::caller_name without building a string, so the two
    // must change together.
    if (r.caller_site == 0) {
      lit(kRootCaller);
    } else {
      p_ = put_address_name(p_, r.caller_site);
    }
    lit("\",\"sourceLocation\":\"").lit(MetricRecord::source_location()).lit("\"");
    lit(",\"callCount\":").num(r.call_count);
    lit(",\"totalCycles\":").num(r.total_cycles);
    lit(",\"minCycles\":").num(r.min_cycles);
    lit(",\"maxCycles\":").num(r.max_cycles);
    lit(",\"avgCycles\":").real(r.avg_cycles);
    lit(",\"jitterCycles\":").num(r.jitter_cycles);
    lit(",\"stddevCycles\":").num(r.stddev_cycles);
    lit(",\"p50Cycles\":").num(r.p50_cycles);
    lit(",\"p99Cycles\":").num(r.p99_cycles);
    lit(",\"buckets\":[").num(r.buckets[0]);
    // The first bucket is written before the loop and each later one brings its own comma, so none
    // is left over before the bracket.
    for (size_t i = 1; i < r.buckets.size(); ++i) lit(",").num(r.buckets[i]);
    lit("]}");
    return {buf_, static_cast<size_t>(p_ - buf_)};
  }

 private:
  // The text must fit in what is left of buf_. A key added to compose counts against those 1024
  // bytes.
  RecordText& lit(std::string_view text) {
    std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
    return *this;
  }
  // Decimal digits, two at a time from the right.
  RecordText& num(uint64_t value) {
    // Twenty digits hold the largest value, 18446744073709551615.
    char digits[20];
    char* d = digits + sizeof digits;
    // For 12345 the loop stores 45, then 23, and leaves 1 for the branch below. The second digit
    // of a pair goes in first, because d moves to the left.
    while (value >= 100) {
      const size_t pair = static_cast<size_t>(value % 100) * 2;
      value /= 100;
      *--d = kDigitPairs[pair + 1];
      *--d = kDigitPairs[pair];
    }
    // One or two digits remain here. A value of 0 skips the loop and still writes "0".
    if (value >= 10) {
      *--d = kDigitPairs[value * 2 + 1];
      *--d = kDigitPairs[value * 2];
    } else {
      *--d = static_cast<char>('0' + value);
    }
    const size_t n = static_cast<size_t>(digits + sizeof digits - d);
    std::memcpy(p_, d, n);
    p_ += n;
    return *this;
  }
  // The shortest text that reads back as the same double, as JsonWriter::number writes it.
  RecordText& real(double value) {
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(value)) return lit("null");
    p_ = std::to_chars(p_, end(), value).ptr;
    return *this;
  }
  char* end() { return buf_ + sizeof buf_; }

  // Keys and fixed texts take about 260 characters, the numbers at most 20 each.
  char buf_[1024];
  char* p_ = buf_;
};

}  // namespace

uint64_t read_u64_le(std::span<const uint8_t> bytes, size_t offset) {
  return load_at<uint64_t>(bytes, offset).value_or(0);
}

Result<ParsedDump> parse_binary_dump(std::span<const uint8_t> bytes, bool salvage) {
  ParsedDump dump;
  // A reference into the result, so what is read below is returned with dump.
  ProfilerHeader& h = dump.header;

  std::span<const uint8_t> payload = bytes;
  // A CRSH input of fewer than 20 bytes does not enter this branch. It fails further down, as too
  // short or for its magic.
  if (bytes.size() >= kCrashHeaderSize && starts_with(bytes, "CRSH")) {
    ByteReader in(bytes, 4);
    in.skip(2);  // reserved: covered by the CRC, not interpreted
    CrashDumpInfo crash;
    crash.reason_code = in.u16();
    crash.timestamp = in.u32();
    crash.payload_len = in.u32();
    crash.header_crc32 = in.u32();
    // Strict mode checks the sum before the payload length is used. Salvage goes on with the
    // fields as they were read.
    if (!salvage) {
      const uint32_t calculated = crc32(bytes.first(kCrashCrcCovered));
      if (calculated != crash.header_crc32) {
        return make_error(crc_mismatch("CRSH header CRC-32", calculated, crash.header_crc32));
      }
    }
    crash.reason_name = reason_name(crash.reason_code);
    h.crash_info = std::move(crash);
    const size_t rest = bytes.size() - kCrashHeaderSize;
    // The stored length is limited to what follows: 500 declared with 300 present gives 300. With
    // 100 declared, the other 200 bytes are left out. payload_len itself keeps the stored number.
    payload = bytes.subspan(kCrashHeaderSize, std::min<size_t>(h.crash_info->payload_len, rest));
  } else if (bytes.size() >= kCrashHeaderSize && !starts_with(bytes, "PROF")) {
    return make_error(kInvalidMagic);
  }

  const size_t n = payload.size();
  if (n < kMinimumPrefix) {
    return make_error("Dump buffer is smaller than minimum binary header prefix");
  }
  // Needed besides the test above, since a payload behind a CRSH header has its own magic and
  // inputs below 20 bytes have not been tested yet.
  if (!starts_with(payload, "PROF")) return make_error(kInvalidMagic);

  ByteReader in(payload, 4);
  h.version = in.u16();
  if (h.version < 2 || h.version > 5) {
    return make_error("Unsupported PROF-BIN version: " + std::to_string(h.version));
  }
  // The result is dereferenced without a test, so the version range accepted above must stay
  // within what prof_bin_layout knows.
  const ProfBinLayout layout = *prof_bin_layout(h.version);
  const size_t fixed_size = layout.header;
  // With this passed, the fixed header fields can be read in sequence. The trailer is counted in,
  // so even a dump without records must have room for it.
  if (n < fixed_size + kTrailerSize) return make_error("Dump buffer truncated inside header");

  // Fields that the version does not have stay 0.
  h.record_count = in.u16();
  h.frequency = in.u32();
  h.dropped_functions = in.u16();
  h.stack_overflows = in.u16();
  // Each version adds its fields after those of the one before, so the reader just goes on from
  // where it stands. The order of these blocks is the order of the bytes.
  if (h.version >= 3) {
    h.unmatched_exits = in.u16();
    h.stale_frames = in.u16();
    h.context_overflows = in.u16();
    h.time_mode = in.u8();
    h.header_flags = in.u8();
  }
  if (h.version >= 4) {
    h.probe_overhead = in.u16();
    h.nested_overhead = in.u16();
  }
  if (h.version >= 5) h.session_id = in.u32();

  size_t record_start = fixed_size;
  // Versions 3 and 4 also store flags, but the extended block exists in version 5 alone, so their
  // bit 0 must not move the records.
  if (h.version == 5 && (h.header_flags & kExtendedFlag) != 0) {
    // Besides guarding the block, this keeps n - record_start below from wrapping.
    if (n < fixed_size + kExtendedBlockSize + kTrailerSize) {
      return make_error("Dump buffer truncated inside extended metadata block");
    }
    h.ext_metadata = read_extended(payload.subspan(fixed_size, kExtendedBlockSize));
    record_start += kExtendedBlockSize;
  }
  h.header_size = record_start;
  h.time_mode_name = time_mode_name(h.time_mode);

  const bool v5 = h.version == 5;
  const size_t record_size = layout.record;
  size_t count = h.record_count;
  // The size for all declared records and the trailer. Longer input is accepted, and what lies
  // behind the trailer is not read.
  const size_t need = record_start + record_size * count + kTrailerSize;
  bool cut = false;
  if (n < need) {
    if (!salvage) {
      return make_error("Truncated binary dump: expected " + std::to_string(need) + " bytes, got " +
                        std::to_string(n) + " bytes");
    }
    // The division drops a partial record. If just the trailer is short, all the records still
    // fit, cut stays false and the bounds test below finds the trailer missing.
    const size_t fit = (n - record_start) / record_size;
    if (fit < count) {
      count = fit;
      cut = true;
    }
  }

  dump.records.reserve(count);
  // From here on the pointer is not checked: count, lowered above where needed, keeps each step
  // inside the payload.
  const uint8_t* p = payload.data() + record_start;
  for (size_t i = 0; i < count; ++i, p += record_size) dump.records.push_back(read_record(p, v5));

  // After a cut record area the bytes at t belong to the next, partial record: they are not a
  // trailer, so the dump counts as having none.
  const size_t t = record_start + record_size * count;
  if (cut || !in_bounds(n, t, kTrailerSize)) {
    dump.trailer_crc32 = 0;
    dump.crc_valid = false;
  } else {
    dump.trailer_crc32 = *load_at<uint32_t>(payload, t);
    // The sum runs from the PROF magic to the last record. A CRSH header in front is not part of
    // it.
    const uint32_t calculated = crc32(payload.first(t));
    dump.crc_valid = calculated == dump.trailer_crc32;
    // Salvage keeps the records and reports the mismatch through crc_valid, while strict mode
    // gives up the whole result.
    if (!dump.crc_valid && !salvage) {
      return make_error(crc_mismatch("CRC-32 checksum", calculated, dump.trailer_crc32));
    }
  }
  return dump;
}

std::string MetricRecord::function_name() const {
  char text[kAddressNameSize];
  put_address_name(text, fn_address);
  // The length is passed along because the buffer has no terminator.
  return std::string(text, sizeof text);
}

std::string MetricRecord::caller_name() const {
  if (caller_site == 0) return std::string(kRootCaller);
  char text[kAddressNameSize];
  put_address_name(text, caller_site);
  return std::string(text, sizeof text);
}

// clang-format off
std::string parsed_dump_json(const ParsedDump& dump) {
  JsonWriter json;
  // A record is 360 to 460 characters of JSON; one reservation avoids most regrowth.
  json.reserve(1024 + dump.records.size() * 448);
  json.begin_object().key("header");
  write_header(json, dump.header);
  json.key("records").begin_array();
  // One object serves all records, so its buffer is set up once and not per record.
  RecordText text;
  // raw() receives a finished JSON value, so compose must deliver one complete object each time.
  for (const MetricRecord& r : dump.records) json.raw(text.compose(r));
  json.end_array()
      .key("trailerCrc32").uint(dump.trailer_crc32)
      .key("crcValid").boolean(dump.crc_valid)
      .end_object();
  return std::move(json).take();
}
// clang-format on

}  // namespace celqor
