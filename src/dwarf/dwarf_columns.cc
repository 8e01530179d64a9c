/*
 * Flattens the two ELF answers, the function list of a loaded image and the frames of resolved
 * addresses, into typed columns that a ColumnsWriter turns into bytes under a schema tag. Both
 * writers gather one vector per field, interning texts to indices as they go, then add the columns
 * and finish the writer. The frames of all addresses share one run of rows, so frameCount is what
 * splits them again.
 */
#include "dwarf/dwarf_columns.h"

#include <optional>
#include <span>
#include <string>

#include "base/columns.h"

namespace celqor {
namespace {

// The string index of an optional text (the empty string when absent) and its bit in `present`.
uint32_t optional_text(ColumnsWriter& w, const std::optional<std::string>& text, uint8_t bit,
                       uint8_t& present) {
  // Only the bit tells an absent text from one that is present but empty.
  if (!text) return w.intern("");
  present |= bit;
  return w.intern(*text);
}

}  // namespace

Result<std::vector<uint8_t>> elf_debug_info_columns(uint64_t handle, const ElfAnalysis& analysis) {
  ColumnsWriter w(kElfColumnsSchema);
  w.add("handle", std::span<const uint64_t>(&handle, 1));
  const uint32_t architecture = w.intern(analysis.architecture);
  w.add_strings("architecture", std::span<const uint32_t>(&architecture, 1));
  const uint8_t has_dwarf = analysis.has_dwarf ? 1 : 0;
  w.add("hasDwarf", std::span<const uint8_t>(&has_dwarf, 1));
  const size_t n = analysis.functions.size();
  std::vector<uint64_t> address(n), size(n);
  std::vector<uint32_t> name(n), demangled(n), source(n);
  // Must start at zero, because optional_text only sets bits: a demangled name without a source
  // ends at 1, both together at 3.
  std::vector<uint8_t> present(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const ElfFunction& f = analysis.functions[i];
    address[i] = f.address;
    size[i] = f.size;
    name[i] = w.intern(f.name);
    demangled[i] = optional_text(w, f.demangled, 1, present[i]);
    source[i] = optional_text(w, f.source, 2, present[i]);
  }
  w.add("address", std::span<const uint64_t>(address));
  w.add("size", std::span<const uint64_t>(size));
  w.add_strings("name", name);
  w.add_strings("demangled", demangled);
  w.add_strings("source", source);
  w.add("present", std::span<const uint8_t>(present));
  return std::move(w).finish();
}

Result<std::vector<uint8_t>> resolved_addresses_columns(
    const std::vector<ResolvedAddress>& resolved) {
  ColumnsWriter w(kResolvedColumnsSchema);
  // These first two vectors grow once per address, the other five once per frame: addresses with 2
  // and 0 frames give frame_count {2, 0} and two rows in the rest.
  std::vector<uint64_t> address;
  std::vector<uint32_t> frame_count;
  std::vector<uint32_t> function, file, line, column;
  std::vector<uint8_t> present;
  for (const ResolvedAddress& r : resolved) {
    address.push_back(r.address);
    frame_count.push_back(static_cast<uint32_t>(r.frames.size()));
    for (const SourceFrame& frame : r.frames) {
      uint8_t bits = 0;
      function.push_back(optional_text(w, frame.function, 1, bits));
      file.push_back(optional_text(w, frame.file, 2, bits));
      // Line and column have no bit in present, so 0 itself means absent here.
      line.push_back(frame.line.value_or(0));
      column.push_back(frame.column.value_or(0));
      present.push_back(bits);
    }
  }
  w.add("address", std::span<const uint64_t>(address));
  w.add("frameCount", std::span<const uint32_t>(frame_count));
  w.add_strings("function", function);
  w.add_strings("file", file);
  w.add("line", std::span<const uint32_t>(line));
  w.add("column", std::span<const uint32_t>(column));
  w.add("present", std::span<const uint8_t>(present));
  return std::move(w).finish();
}

}  // namespace celqor
