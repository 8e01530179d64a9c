#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "base/result.h"
#include "dwarf/debug_context.h"

namespace celqor {

// One function symbol of an image.
struct ElfFunction {
  uint64_t address = 0;  // bit 0 cleared on Arm; never 0
  uint64_t size = 0;
  std::string name;                      // raw symbol name, never empty
  std::optional<std::string> demangled;  // null when it fails or equals the raw name
  std::optional<std::string> source;     // "file:line", "file", or null

  bool operator==(const ElfFunction&) const = default;
};

struct ElfAnalysis {
  std::string architecture;
  std::vector<ElfFunction> functions;  // ascending by address, one per address
  bool has_dwarf = false;
};

// The function list of an image with demangled names and source locations. Fails with the texts of
// open_debug_image; keeps no state.
Result<ElfAnalysis> analyze_elf(std::span<const uint8_t> bytes);

// The function list walk alone (for an already parsed image and its optional context).
ElfAnalysis analyze_parsed_elf(const ElfFile& file, DebugContext* context);

// JSON of the dwarf_load_elf answer: {handle, architecture, hasDwarf, functions}.
std::string elf_debug_info_json(uint64_t handle, const ElfAnalysis& analysis);

// JSON of one SourceFrame: {function, file, line, column}.
void write_source_frame(JsonWriter& out, const SourceFrame& frame);

}  // namespace celqor
