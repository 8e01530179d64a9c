// Checks the frames and function list of compiled fixtures against llvm-symbolizer-16, an outside
// symboliser reading the same files, and checks that compressed variants answer exactly what the
// uncompressed image answers.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dwarf/debug_context.h"
#include "dwarf/demangle.h"
#include "dwarf/dwarf_commands.h"
#include "dwarf/elf_analysis.h"
#include "dwarf/resolve_addresses.h"
#include "testing/test_platform.h"

namespace celqor {

void PrintTo(const SourceFrame& f, std::ostream* os) {
  *os << "[" << f.function.value_or("null") << " " << f.file.value_or("null") << ":"
      << (f.line ? std::to_string(*f.line) : "null") << ":"
      << (f.column ? std::to_string(*f.column) : "null") << "]";
}

namespace {

// The build defines the macro as a string literal. The directory must be writable as well, since
// oracle_frames puts its input file there.
const std::string kFixtures = CELQOR_ELF_FIXTURES;

// A missing file is recorded as a failure and gives an empty vector; ASSERT_TRUE cannot be used in
// a function that returns a value.
std::vector<uint8_t> read_fixture(const std::string& name) {
  std::ifstream in(kFixtures + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cast matches %llx on platforms where uint64_t is another type. The longest text, 0x with 16
// digits and the terminator, takes 19 bytes.
std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// llvm-symbolizer's frames for each address, with its "unknown" markers mapped to absent values
// and its names demangled the way our function list demangles them.
std::vector<std::vector<SourceFrame>> oracle_frames(const std::string& image,
                                                    const std::vector<uint64_t>& addresses) {
  const std::string input = kFixtures + "/.oracle_" + image + ".txt";
  {
    // The enclosing block closes the stream, which flushes it, before the command reads the file.
    std::ofstream out(input);
    for (uint64_t a : addresses) out << hex(a) << "\n";
  }
  // Linkage names are asked for so that demangle_any does the demangling below, not the tool. With
  // inlining on, one address can answer several symbols, innermost first.
  const std::string command =
      "llvm-symbolizer-16 --output-style=JSON --functions=linkage "
      "--inlining --obj=" +
      kFixtures + "/" + image + " < " + input;
  // popen runs the command in a shell, which the < redirection relies on.
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string text;
  char buf[65536];
  size_t n;
  while (pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  if (pipe) {
    // popen succeeds even when the tool is not installed; only the exit status of the shell shows
    // that.
    EXPECT_EQ(pclose(pipe), 0);
  }
  std::remove(input.c_str());

  std::vector<std::vector<SourceFrame>> all;
  simdjson::dom::parser parser;
  size_t start = 0;
  // Takes one JSON object per line. If the last line has no newline, end becomes the text size and
  // start then moves past it, which ends the loop.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // The document lives in the parser and is replaced by the next parse, so the texts are copied
    // into strings below.
    simdjson::dom::element root = parser.parse(line);
    std::vector<SourceFrame> frames;
    for (simdjson::dom::element symbol : root["Symbol"].get_array()) {
      SourceFrame frame;
      const std::string function{std::string_view(symbol["FunctionName"])};
      const std::string file{std::string_view(symbol["FileName"])};
      const uint64_t line_no = symbol["Line"].get_uint64();
      const uint64_t column = symbol["Column"].get_uint64();
      // Where demangle_any has no answer, the linkage name itself stands.
      if (!function.empty()) frame.function = demangle_any(function).value_or(function);
      if (!file.empty()) frame.file = file;
      if (line_no) frame.line = static_cast<uint32_t>(line_no);
      if (column) frame.column = static_cast<uint32_t>(column);
      // A symbol with nothing known equals an empty SourceFrame and is dropped, so an unknown
      // address ends with an empty list, as it does in our own answers.
      if (frame != SourceFrame{}) frames.push_back(frame);
    }
    // Without DWARF for an address the symboliser still names it from the symbol table (function
    // symbol, STT_FILE name) with no line; that is no source frame.
    if (frames.size() == 1 && !frames[0].line && !frames[0].column) frames.clear();
    // Added even when empty, so that entry i stays the answer for address i.
    all.push_back(std::move(frames));
  }
  return all;
}

std::string describe(const std::vector<SourceFrame>& frames) {
  std::string out;
  for (const auto& f : frames) {
    // Appended piece by piece: GCC 12 at -O3 misreads `"[" + ...` as an overlapping copy.
    out += '[';
    out += f.function.value_or("null");
    out += ' ';
    out += f.file.value_or("null");
    out += ':';
    out += f.line ? std::to_string(*f.line) : "null";
    out += ':';
    out += f.column ? std::to_string(*f.column) : "null";
    out += "] ";
  }
  return out;
}

// Every function's entry and each byte of its first 48 bytes.
std::vector<uint64_t> probe_addresses(const ElfAnalysis& analysis) {
  std::vector<uint64_t> out;
  for (const auto& f : analysis.functions) {
    // A function of size 0 is probed at its entry only; one of 200 bytes gives offsets 0 to 47.
    const uint64_t span = std::min<uint64_t>(f.size ? f.size : 1, 48);
    for (uint64_t k = 0; k < span; ++k) out.push_back(f.address + k);
  }
  return out;
}

class OracleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OracleTest, FramesAndSourcesAgreeWithLlvmSymbolizer) {
  const std::string image = GetParam();
  const auto bytes = read_fixture(image);
  auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  // Without debug data or functions there would be little or nothing to compare, and the test
  // would pass without checking much.
  ASSERT_TRUE(analysis->has_dwarf);
  ASSERT_FALSE(analysis->functions.empty());

  std::vector<uint64_t> addresses = probe_addresses(*analysis);
  std::vector<std::vector<SourceFrame>> expected = oracle_frames(image, addresses);
  // The loops below pair answers with addresses by position, so one missing output line would
  // shift all that follow.
  ASSERT_EQ(expected.size(), addresses.size());
  // Stays within the limit for one request: with a limit of 4096, 10000 addresses go as 4096, 4096
  // and 1808.
  for (size_t begin = 0; begin < addresses.size(); begin += kMaxResolveAddresses) {
    const size_t count = std::min(kMaxResolveAddresses, addresses.size() - begin);
    // The last argument, false, turns off the return address adjustment, so both sides look up
    // exactly the same address.
    auto resolved =
        resolve_addresses(bytes, std::span<const uint64_t>(addresses).subspan(begin, count), false);
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ((*resolved)[i].address, addresses[begin + i]);
      EXPECT_EQ((*resolved)[i].frames, expected[begin + i])
          << image << " at " << hex(addresses[begin + i])
          << "\n ours:   " << describe((*resolved)[i].frames)
          << "\n oracle: " << describe(expected[begin + i]);
    }
  }

  // `source` is the outermost frame at the function's own address.
  std::vector<uint64_t> entries;
  for (const auto& f : analysis->functions) entries.push_back(f.address);
  const auto at_entry = oracle_frames(image, entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::optional<std::string> source;
    // Chains run from innermost to outermost, hence back(). A frame without a file gives no
    // source, and one without a line gives the file alone, with no colon.
    if (!at_entry[i].empty() && at_entry[i].back().file) {
      source = *at_entry[i].back().file;
      if (at_entry[i].back().line) *source += ":" + std::to_string(*at_entry[i].back().line);
    }
    EXPECT_EQ(analysis->functions[i].source, source) << analysis->functions[i].name;
  }
}

// An image listed here needs both DWARF and a symbol table, as the test asserts debug data and a
// function list that is not empty.
INSTANTIATE_TEST_SUITE_P(Images, OracleTest,
                         ::testing::Values("c_gcc", "c_gcc_dwarf4", "c_clang", "cpp_gcc",
                                           "cpp_gcc_types", "cpp_clang", "thumb", "ppc",
                                           "units_gcc", "units_clang"));

// Looking addresses up in several lanes, or in one pass with readers renewed as often as
// possible, answers exactly what one reader answers, for every byte of the image's code.
struct LaneSetup {
  const char* name;
  // The first value is the number of lanes asked for, which may be more than are granted. The
  // second is 1 where readers are renewed as often as possible and UINT64_MAX where they are to
  // last.
  DebugImageOptions options;
  size_t lanes;  // granted
};

class LanesTest : public ::testing::TestWithParam<std::tuple<std::string, LaneSetup>> {};

TEST_P(LanesTest, AnswerAsOneReader) {
  const auto& [image, setup] = GetParam();
  const auto bytes = read_fixture(image);
  auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  ASSERT_FALSE(analysis->functions.empty());
  std::vector<uint64_t> addresses = {0, 1};
  const uint64_t low = analysis->functions.front().address;
  const uint64_t high = analysis->functions.back().address + analysis->functions.back().size;
  // Functions are listed by ascending address, so this covers the whole code, the gaps between
  // functions and two bytes below the first. The end, high, and the two bytes after it are
  // included too.
  for (uint64_t a = low - 2; a < high + 3; ++a) addresses.push_back(a);

  // The reference for all setups: one lane with a lasting reader, asked for one address at a time.
  auto one = open_debug_image(bytes, {}, DebugImageOptions{1, UINT64_MAX});
  ASSERT_TRUE(one.ok()) << one.error();
  ASSERT_NE(one->context, nullptr);
  std::vector<std::vector<SourceFrame>> expected;
  for (const uint64_t a : addresses) expected.push_back(frames_at(*one->context, a));

  auto spread = open_debug_image(bytes, {}, setup.options);
  ASSERT_TRUE(spread.ok()) << spread.error();
  // If fewer lanes were granted than the setup names, the comparison below could pass without
  // testing what it is meant to.
  EXPECT_EQ(lane_count(*spread->context), setup.lanes);
  // Both uses run on the same context, so the second round also checks one that has already served
  // lookups.
  for (const ReaderUse use : {ReaderUse::kRelease, ReaderUse::kKeep}) {
    const auto all = frames_at_each(*spread->context, addresses, use);
    const auto outer = outermost_frames(*spread->context, addresses, use);
    ASSERT_EQ(all.size(), addresses.size());
    ASSERT_EQ(outer.size(), addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
      EXPECT_EQ(all[i], expected[i])
          << image << " at " << hex(addresses[i]) << "\n ours:   " << describe(all[i])
          << "\n one:    " << describe(expected[i]);
      // outermost_frames leaves out the function name, so the last expected frame is compared
      // without it; an address with no frames answers nullopt.
      std::optional<SourceFrame> last;
      if (!expected[i].empty()) {
        last = expected[i].back();
        last->function.reset();
      }
      EXPECT_EQ(outer[i], last) << image << " at " << hex(addresses[i]);
    }
  }
}

// Two images with three setups give six tests, named like units_gcc_three_lanes.
INSTANTIATE_TEST_SUITE_P(
    Images, LanesTest,
    ::testing::Combine(
        ::testing::Values("units_gcc", "units_clang"),
        ::testing::Values(LaneSetup{"three_lanes", DebugImageOptions{3, 1}, 3},
                          LaneSetup{"two_lanes", DebugImageOptions{2, UINT64_MAX}, 2},
                          LaneSetup{"one_lane_renewing", DebugImageOptions{1, 1}, 1})),
    [](const auto& info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param).name; });

// Units that may refer into each other are never shared out: a lane would parse the others too.
TEST(Lanes, OneForUnitsReferringToEachOther) {
  auto image = open_debug_image(read_fixture("cpp_gcc_types"), {}, DebugImageOptions{3, 1});
  ASSERT_TRUE(image.ok()) << image.error();
  // Three lanes were asked for, so 1 shows that the request was cut down.
  EXPECT_EQ(lane_count(*image->context), 1u);
}

// A compressed variant must answer byte for byte what its uncompressed image answers.
class CompressedTest : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(CompressedTest, AnswersLikeTheUncompressedImage) {
  const auto& [image, kind] = GetParam();
  const auto plain_bytes = read_fixture(image);
  const auto packed_bytes = read_fixture(image + "." + kind);
  auto plain = analyze_elf(plain_bytes);
  auto packed = analyze_elf(packed_bytes);
  ASSERT_TRUE(plain.ok()) << plain.error();
  ASSERT_TRUE(packed.ok()) << packed.error();
  // Both sides are written with handle 1, so any difference in the text comes from the analysis.
  EXPECT_EQ(elf_debug_info_json(1, *packed), elf_debug_info_json(1, *plain));

  const auto addresses = probe_addresses(*plain);
  // Probes beyond the limit of one request are left out of this comparison.
  const auto count = std::min(addresses.size(), kMaxResolveAddresses);
  const std::span<const uint64_t> some(addresses.data(), count);
  auto a = resolve_addresses(plain_bytes, some, true);
  auto b = resolve_addresses(packed_bytes, some, true);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(resolved_addresses_json(*b), resolved_addresses_json(*a));
}

// Five images with three kinds make 15 tests, and each pair needs its own fixture file, such as
// c_gcc.zstd next to c_gcc.
INSTANTIATE_TEST_SUITE_P(Images, CompressedTest,
                         ::testing::Combine(::testing::Values("c_gcc", "c_clang", "cpp_clang",
                                                              "thumb", "ppc"),
                                            ::testing::Values("zlib", "zstd", "zlib-gnu")),
                         [](const auto& info) {
                           std::string name =
                               std::get<0>(info.param) + "_" + std::get<1>(info.param);
                           for (char& c : name) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so zlib-gnu becomes zlib_gnu.
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// Resolutions through the commands reuse the image's parsed context: whatever was resolved before,
// and however many requests run at once, each answer is the one a freshly opened image gives.
class KeptContextTest : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptContextTest, AnswersLikeAFreshlyOpenedImage) {
  const auto bytes = read_fixture(GetParam());
  auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  const std::vector<uint64_t> addresses = probe_addresses(*analysis);
  std::vector<std::vector<uint64_t>> chunks;
  // Cuts the probes into several small requests, so that one context has to serve many: 200 probes
  // give chunks of 97, 97 and 6.
  for (size_t begin = 0; begin < addresses.size(); begin += 97) {
    chunks.emplace_back(addresses.begin() + begin,
                        addresses.begin() + std::min(addresses.size(), begin + 97));
  }
  std::vector<std::string> expected;
  for (const auto& chunk : chunks) {
    // The adjustment is on because the command applies it too; without it, the expected frames
    // would belong to addresses one byte higher.
    auto fresh = resolve_addresses(bytes, chunk, true);
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    expected.push_back(resolved_addresses_json(*fresh));
  }

  CommandTable table;
  // A new state, so the load below gets handle 1, which resolve writes into its requests.
  DwarfState state;
  TestPlatform platform;
  register_dwarf_commands(table, state);
  auto call = [&](std::string_view name, const Request& request) {
    // Each call builds its own context, as the threads below use this lambda at the same time; the
    // table, state and platform are shared.
    CallContext context{name, request, platform};
    return table.find(name)->handler(context);
  };
  ASSERT_TRUE(call("dwarf_load_elf", Request::raw(std::string(bytes.begin(), bytes.end()))).ok());
  auto resolve = [&](size_t chunk) {
    std::string args = R"({"handle":1,"addresses":[)";
    for (size_t i = 0; i < chunks[chunk].size(); ++i) {
      if (i) args += ',';
      args += std::to_string(chunks[chunk][i]);
    }
    args += "]}";
    return call("dwarf_resolve_return_addresses", Request::json(args));
  };
  // Forwards, then backwards over the same context.
  for (size_t pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < chunks.size(); ++k) {
      // With 3 chunks the passes run 0, 1, 2 and then 2, 1, 0, so an answer that depended on what
      // was resolved before would differ between them.
      const size_t chunk = pass == 0 ? k : chunks.size() - 1 - k;
      auto answer = resolve(chunk);
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, expected[chunk]) << "pass " << pass << ", chunk " << chunk;
    }
  }
  // Several requests at once on the one image.
  std::vector<std::string> answers(chunks.size());
  // Thread t takes chunks t, t + 4, t + 8 and so on. No two threads write the same element of
  // answers, and the vector already has its full size, so the writes need no lock.
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    // t is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (size_t chunk = t; chunk < chunks.size(); chunk += 4) {
        auto answer = resolve(chunk);
        // An error is stored as its text and then shows up as a mismatch in the comparison after
        // the joins.
        answers[chunk] = answer.ok() ? answer->json() : answer.error();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answers, expected);
}

// Beyond plain images, this list has a compressed one and one without DWARF, where the kept image
// must answer empty frames just as a fresh one does.
INSTANTIATE_TEST_SUITE_P(Images, KeptContextTest,
                         ::testing::Values("c_gcc", "cpp_clang", "cpp_gcc_types", "thumb", "ppc",
                                           "c_gcc.zstd", "c_gcc.nodebug"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name;
                         });

// Matches the symbol name, not the demangled one, and gives null when there is none. The pointer
// leads into analysis.functions, so the analysis must outlive it.
const ElfFunction* find_function(const ElfAnalysis& analysis, std::string_view name) {
  for (const auto& f : analysis.functions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The frame chain of some address inside `function` whose function names are exactly `names`.
bool has_chain(const std::vector<uint8_t>& bytes, const ElfFunction& function,
               const std::vector<std::string>& names) {
  // Tries every byte, since where the inlined code lies is up to the compiler. A function of size
  // 0 gives no addresses and so false, and a failed resolution counts as not found too.
  std::vector<uint64_t> addresses;
  for (uint64_t k = 0; k < function.size; ++k) addresses.push_back(function.address + k);
  auto resolved = resolve_addresses(bytes, addresses, false);
  if (!resolved.ok()) return false;
  for (const auto& r : *resolved) {
    std::vector<std::string> got;
    // A frame without a name adds an empty string rather than being skipped, so a chain with an
    // unnamed frame in between does not match.
    for (const auto& f : r.frames) got.push_back(f.function.value_or(""));
    if (got == names) return true;
  }
  return false;
}

struct ChainCase {
  const char* image;
  const char* container;  // symbol name of the containing function
  // Innermost first, as the frames name them: demangled for C++, while container is the mangled
  // symbol.
  std::vector<std::string> chain;
};

class InlineChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(InlineChainTest, CodeInlinedTwiceAnswersThreeFrames) {
  const auto& c = GetParam();
  const auto bytes = read_fixture(c.image);
  auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  const ElfFunction* f = find_function(*analysis, c.container);
  ASSERT_NE(f, nullptr);
  // One matching address is enough, as other bytes of the container may lie outside the inlined
  // code.
  EXPECT_TRUE(has_chain(bytes, *f, c.chain)) << c.image;
}

// The tests are named after the image alone, so an image can be listed only once here.
INSTANTIATE_TEST_SUITE_P(
    Images, InlineChainTest,
    ::testing::Values(ChainCase{"c_gcc", "outer", {"leaf", "middle", "outer"}},
                      ChainCase{"c_clang", "outer", {"leaf", "middle", "outer"}},
                      ChainCase{"thumb", "outer", {"leaf", "middle", "outer"}},
                      ChainCase{"ppc", "outer", {"leaf", "middle", "outer"}},
                      ChainCase{"cpp_gcc",
                                "_ZN2fw6Filter4stepEi",
                                {"fw::Accumulator<int>::add(int)", "fw::Filter::smooth(int)",
                                 "fw::Filter::step(int)"}},
                      ChainCase{"cpp_clang",
                                "_ZN2fw6Filter4stepEi",
                                {"fw::Accumulator<int>::add(int)", "fw::Filter::smooth(int)",
                                 "fw::Filter::step(int)"}}),
    [](const auto& info) { return std::string(info.param.image); });

// The return address after the call to `sink` made from `leaf` (inlined into `middle`, inlined into
// `outer`) resolves, one byte lower, to the whole chain.
TEST(OracleImages, ReturnAddressAfterCallFromInlinedCodeAnswersTheChain) {
  const auto bytes = read_fixture("c_gcc");
  auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok());
  const ElfFunction* outer = find_function(*analysis, "outer");
  ASSERT_NE(outer, nullptr);
  // Every byte after the first one of `outer` as a return address; at least one (the one after the
  // call) must land inside the doubly inlined call.
  std::vector<uint64_t> returns;
  // The adjustment looks one byte lower, so k runs from 1 up to and including the size. With outer
  // at 0x100 and size 4, the addresses 0x101 to 0x104 look up 0x100 to 0x103.
  for (uint64_t k = 1; k <= outer->size; ++k) returns.push_back(outer->address + k);
  auto resolved = resolve_addresses(bytes, returns, true);
  ASSERT_TRUE(resolved.ok());
  bool found = false;
  for (const auto& r : *resolved) {
    // The size is tested first so that the three indices exist. An absent name or line compares
    // unequal to a plain value. The numbers are lines in the source of the c_gcc fixture and have
    // to follow it when that source is edited.
    if (r.frames.size() == 3 && r.frames[0].function == "leaf" && r.frames[0].line == 13u &&
        r.frames[1].function == "middle" && r.frames[1].line == 18u &&
        r.frames[2].function == "outer" && r.frames[2].line == 24u) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST(OracleImages, ArchitecturesAndArmAddresses) {
  struct Case {
    const char* image;
    const char* architecture;
  };
  for (const Case c : {Case{"c_gcc", "X86_64"}, Case{"thumb", "Arm"}, Case{"ppc", "PowerPc"},
                       Case{"mangled", "X86_64"}}) {
    auto analysis = analyze_elf(read_fixture(c.image));
    ASSERT_TRUE(analysis.ok()) << c.image << ": " << analysis.error();
    EXPECT_EQ(analysis->architecture, c.architecture) << c.image;
  }
  auto thumb = analyze_elf(read_fixture("thumb"));
  ASSERT_TRUE(thumb.ok());
  // In an Arm symbol table the lowest bit of a function's value marks Thumb code and is not part
  // of the address. Left in, it would put the listed address one byte past the real entry.
  for (const auto& f : thumb->functions) EXPECT_EQ(f.address & 1, 0u) << f.name;
}

TEST(OracleImages, ImageWithoutSymtabListsNothing) {
  auto analysis = analyze_elf(read_fixture("c_gcc.nosymtab"));
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  // Debug data alone does not fill the function list, but it is still reported as present.
  EXPECT_TRUE(analysis->functions.empty());
  EXPECT_TRUE(analysis->has_dwarf);
}

TEST(OracleImages, ImageWithoutDebugInfoHasNoSources) {
  const auto bytes = read_fixture("c_gcc.nodebug");
  auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  EXPECT_FALSE(analysis->has_dwarf);
  ASSERT_FALSE(analysis->functions.empty());
  for (const auto& f : analysis->functions) EXPECT_EQ(f.source, std::nullopt) << f.name;
  // With the adjustment on, the entry plus 1 is looked up at the entry itself. The address
  // therefore lies inside a function, and the frames are empty for lack of debug data, not because
  // the lookup missed the code.
  const uint64_t address = analysis->functions.front().address + 1;
  auto resolved = resolve_addresses(bytes, std::vector<uint64_t>{address}, true);
  ASSERT_TRUE(resolved.ok());
  EXPECT_TRUE((*resolved)[0].frames.empty());
}

TEST(OracleImages, MangledSymbolTable) {
  auto analysis = analyze_elf(read_fixture("mangled"));
  ASSERT_TRUE(analysis.ok()) << analysis.error();
  // Keyed by symbol name and compared as a whole, so a missing or extra function fails the test
  // just as a wrong demangling does.
  std::map<std::string, std::optional<std::string>> demangled;
  for (const auto& f : analysis->functions) demangled[f.name] = f.demangled;
  // Covers both Rust manglings and the C++ one. The older Rust form ends in a hash part, 17h and
  // 16 digits, which the demangled text leaves out; names that are not mangled, such as _start,
  // have no demangled text.
  const std::map<std::string, std::optional<std::string>> expected = {
      {"_start", std::nullopt},
      {"_ZN4core3fmt5write17h0123456789abcdefE", "core::fmt::write"},
      {"_ZN66_$LT$alloc..vec..Vec$LT$T$GT$$u20$as$u20$core..ops..drop..Drop$GT$"
       "4drop17h1f2e3d4c5b6a7988E",
       "<alloc::vec::Vec<T> as core::ops::drop::Drop>::drop"},
      {"_RNvCs1234_7mycrate3foo", "mycrate::foo"},
      {"_ZN2fw6Filter4stepEi", "fw::Filter::step(int)"},
      // A local and a global symbol at one address: the global one is listed.
      {"local_then_global", std::nullopt},
  };
  EXPECT_EQ(demangled, expected);
}

}  // namespace
}  // namespace celqor
