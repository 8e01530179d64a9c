/*
 * Turns an ELF symbol table into a list of functions with readable names and source positions, and
 * writes it as JSON. analyze_elf opens the image and hands file and context to analyze_parsed_elf,
 * which filters the symbols, sorts them, keeps one per address, demangles in parallel and finally
 * looks up all addresses in one call. Candidates only view names inside the image, so its bytes
 * must outlive the walk, while the finished list owns its strings.
 */
#include "dwarf/elf_analysis.h"

#include <algorithm>
#include <string_view>

#include "base/json_writer.h"
#include "dwarf/demangle.h"
#include "dwarf/parallel_for.h"

namespace celqor {
namespace {

constexpr uint8_t kSttFunc = 2;
constexpr uint8_t kStbLocal = 0;
constexpr uint16_t kShnUndef = 0;
constexpr uint16_t kShnLoReserve = 0xff00;
constexpr uint16_t kShnHiReserveExclusive = 0xffff;  // SHN_XINDEX counts as a section

// A function symbol that passed the skip rules; its name is a view into the image.
struct Candidate {
  uint64_t address = 0;
  uint64_t size = 0;
  std::string_view name;
  bool global = false;
  uint32_t order = 0;  // place among the candidates in table order
};

void write_optional(JsonWriter& out, const std::optional<std::string>& value) {
  if (value)
    out.string(*value);
  else
    out.null();
}

void write_optional(JsonWriter& out, const std::optional<uint32_t>& value) {
  if (value)
    out.uint(*value);
  else
    out.null();
}

}  // namespace

ElfAnalysis analyze_parsed_elf(const ElfFile& file, DebugContext* context) {
  ElfAnalysis analysis;
  analysis.architecture = std::string(file.architecture());
  const bool arm = analysis.architecture == "Arm";
  // The listable symbols in table order, then by address and that order: at each address the
  // first global one is listed, or the first one when none is global.
  std::vector<Candidate> candidates;
  candidates.reserve(file.symbol_count());
  file.for_each_symbol([&](const ElfSymbol& symbol) {
    if (symbol.type != kSttFunc) return;
    // Undefined symbols have no code in this image, and reserved indexes such as SHN_ABS (0xfff1)
    // name no section. 0xffff passes because it means that the real index is stored elsewhere.
    if (symbol.section_index == kShnUndef ||
        (symbol.section_index >= kShnLoReserve && symbol.section_index < kShnHiReserveExclusive)) {
      return;
    }
    if (!symbol.name || symbol.name->empty()) return;
    // Reading [0] relies on the line above having returned for an empty name.
    if ((*symbol.name)[0] == '$' || (*symbol.name)[0] == '.') return;
    // On Arm bit 0 marks Thumb code and is not part of the address: 0x8001 becomes 0x8000.
    // Clearing it before the zero test also drops a value of 1, and lets aliases with and without
    // the bit meet at one address.
    const uint64_t address = arm ? (symbol.value & ~uint64_t{1}) : symbol.value;
    if (address == 0) return;
    candidates.push_back({address, symbol.size, *symbol.name, symbol.binding != kStbLocal,
                          static_cast<uint32_t>(candidates.size())});
  });
  // std::sort is not stable, so `order` breaks ties; without it the name listed for an address
  // with several symbols could vary.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.address != b.address ? a.address < b.address : a.order < b.order;
  });
  size_t addresses = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (i == 0 || candidates[i].address != candidates[i - 1].address) ++addresses;
  }
  analysis.functions.reserve(addresses);
  for (size_t first = 0; first < candidates.size();) {
    size_t end = first;
    size_t chosen = first;
    for (; end < candidates.size() && candidates[end].address == candidates[first].address; ++end) {
      // Moves at most once per address, from a local to the first global: for local, global,
      // global the second is chosen and the third changes nothing.
      if (candidates[end].global && !candidates[chosen].global) chosen = end;
    }
    const Candidate& c = candidates[chosen];
    ElfFunction function;
    function.address = c.address;
    function.size = c.size;
    function.name = std::string(c.name);
    analysis.functions.push_back(std::move(function));
    first = end;
  }
  // Demangling is the walk's main cost; large lists are shared out over threads.
  constexpr size_t kNamesPerTask = 2048;
  // Rounds up, so 2049 names make two tasks, the second with a single name, and an empty list
  // makes none.
  const size_t tasks = (analysis.functions.size() + kNamesPerTask - 1) / kNamesPerTask;
  // Each task writes only to its own index range, so no lock is needed as long as the vector is
  // not resized meanwhile.
  run_in_parallel(tasks, [&analysis](size_t task) {
    const size_t end = std::min(analysis.functions.size(), (task + 1) * kNamesPerTask);
    for (size_t i = task * kNamesPerTask; i < end; ++i) {
      ElfFunction& function = analysis.functions[i];
      if (auto demangled = demangle_any(function.name); demangled && *demangled != function.name) {
        function.demangled = std::move(*demangled);
      }
    }
  });
  analysis.has_dwarf = context != nullptr;
  if (context) {
    std::vector<uint64_t> addresses;
    addresses.reserve(analysis.functions.size());
    for (const ElfFunction& function : analysis.functions) addresses.push_back(function.address);
    auto located = outermost_frames(*context, addresses, ReaderUse::kRelease);
    for (size_t i = 0; i < analysis.functions.size(); ++i) {
      std::optional<SourceFrame>& outer = located[i];
      // Without a file the source stays null, even when a line is known.
      if (!outer || !outer->file) continue;
      std::optional<std::string>& source = analysis.functions[i].source;
      source = std::move(outer->file);
      // Appended piece by piece: GCC 12 at -O3 misreads `":" + std::to_string(...)` as an
      // overlapping copy (-Wrestrict).
      if (outer->line) source->append(":").append(std::to_string(*outer->line));
    }
  }
  return analysis;
}

Result<ElfAnalysis> analyze_elf(std::span<const uint8_t> bytes) {
  return with_debug_context(bytes, [](const ElfFile& file, DebugContext* context) {
    return analyze_parsed_elf(file, context);
  });
}

void write_source_frame(JsonWriter& out, const SourceFrame& frame) {
  out.begin_object();
  out.key("function");
  write_optional(out, frame.function);
  out.key("file");
  write_optional(out, frame.file);
  out.key("line");
  write_optional(out, frame.line);
  out.key("column");
  write_optional(out, frame.column);
  out.end_object();
}

std::string elf_debug_info_json(uint64_t handle, const ElfAnalysis& analysis) {
  // The answer's length when no text needs escaping: one allocation for it.
  constexpr size_t kPerFunction = sizeof(
      R"({"address":18446744073709551615,"size":18446744073709551615,"name":"","demangled":"",)"
      R"("source":""},)");
  // Both numbers are counted at the 20 digits of the largest uint64_t, and 128 leaves room for the
  // outer object. This only sizes the reservation; escaped text can make the answer longer.
  size_t length = 128 + analysis.architecture.size();
  for (const ElfFunction& f : analysis.functions) {
    length += kPerFunction + f.name.size() + (f.demangled ? f.demangled->size() : 0) +
              (f.source ? f.source->size() : 0);
  }
  JsonWriter out;
  out.reserve(length);
  out.begin_object();
  out.key("handle").uint(handle);
  out.key("architecture").string(analysis.architecture);
  out.key("hasDwarf").boolean(analysis.has_dwarf);
  out.key("functions").begin_array();
  for (const ElfFunction& f : analysis.functions) {
    out.begin_object();
    out.key("address").uint(f.address);
    out.key("size").uint(f.size);
    out.key("name").string(f.name);
    out.key("demangled");
    write_optional(out, f.demangled);
    out.key("source");
    write_optional(out, f.source);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  return std::move(out).take();
}

}  // namespace celqor
