#include "dwarf/elf_analysis.h"

#include <map>

#include "base/json_writer.h"
#include "dwarf/demangle.h"

namespace celqor {
namespace {

constexpr uint8_t kSttFunc = 2;
constexpr uint8_t kStbLocal = 0;
constexpr uint16_t kShnUndef = 0;
constexpr uint16_t kShnLoReserve = 0xff00;
constexpr uint16_t kShnHiReserveExclusive = 0xffff;  // SHN_XINDEX counts as a section

struct Entry {
  ElfFunction function;
  bool global = false;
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
  std::map<uint64_t, Entry> by_address;
  file.for_each_symbol([&](const ElfSymbol& symbol) {
    if (symbol.type != kSttFunc) return;
    if (symbol.section_index == kShnUndef ||
        (symbol.section_index >= kShnLoReserve && symbol.section_index < kShnHiReserveExclusive)) {
      return;
    }
    if (!symbol.name || symbol.name->empty()) return;
    if ((*symbol.name)[0] == '$' || (*symbol.name)[0] == '.') return;
    const uint64_t address = arm ? (symbol.value & ~uint64_t{1}) : symbol.value;
    if (address == 0) return;
    const bool global = symbol.binding != kStbLocal;
    auto it = by_address.find(address);
    if (it != by_address.end() && !(global && !it->second.global)) return;
    Entry entry;
    entry.global = global;
    entry.function.address = address;
    entry.function.size = symbol.size;
    entry.function.name = std::string(*symbol.name);
    if (auto demangled = demangle_any(entry.function.name);
        demangled && *demangled != entry.function.name) {
      entry.function.demangled = std::move(*demangled);
    }
    by_address[address] = std::move(entry);
  });
  analysis.functions.reserve(by_address.size());
  for (auto& [address, entry] : by_address) analysis.functions.push_back(std::move(entry.function));
  analysis.has_dwarf = context != nullptr;
  if (context) {
    for (ElfFunction& function : analysis.functions) {
      const auto frames = frames_at(*context, function.address);
      if (frames.empty() || !frames.back().file) continue;
      const SourceFrame& outer = frames.back();
      function.source = *outer.file;
      // Appended piece by piece: GCC 12 at -O3 misreads `":" + std::to_string(...)` as an
      // overlapping copy (-Wrestrict).
      if (outer.line) function.source->append(":").append(std::to_string(*outer.line));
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
  JsonWriter out;
  out.reserve(64 + analysis.functions.size() * 96);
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
