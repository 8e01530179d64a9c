#include "dwarf/debug_lookup.h"

#include <llvm/BinaryFormat/Dwarf.h>
#include <llvm/DebugInfo/DWARF/DWARFCompileUnit.h>
#include <llvm/DebugInfo/DWARF/DWARFDie.h>
#include <llvm/DebugInfo/DWARF/DWARFFormValue.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/byte_reader.h"
#include "base/utf8.h"
#include "dwarf/debug_lanes.h"
#include "dwarf/debug_readers.h"
#include "dwarf/demangle.h"

namespace celqor {
namespace {

// The line program at `offset` of unit `unit`'s line section, parsed once per reader. The reader's
// own per-context cache would do the same, but its row array grows by doubling from empty: every
// row is then copied up to twice more and the abandoned arrays are fresh memory each time. A row
// takes at least one byte of program, so the program's length bounds its row count; the array is
// reserved at that size once (address space beyond the rows is never touched, and the DWARF memory
// budget counts more than that per byte of line program). Null when parsing fails the first time.
const llvm::DWARFDebugLine::LineTable* parse_line_program(DwarfReader& reader,
                                                          llvm::DWARFUnit& unit, uint64_t offset) {
  auto [it, inserted] = reader.line_programs.try_emplace(offset);
  if (!inserted) return it->second.get();
  it->second = std::make_unique<llvm::DWARFDebugLine::LineTable>();
  const llvm::DWARFSection& section = unit.getLineSection();
  const bool little_endian = reader.dwarf->isLittleEndian();
  // The program's length from its initial length field, at most what the section holds after it.
  ByteReader header(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(section.Data.data()),
                                             section.Data.size()),
                    static_cast<size_t>(offset), little_endian ? Endian::kLittle : Endian::kBig);
  uint64_t length = header.u32();
  if (length == 0xffffffffu) length = header.u64();
  if (header.ok())
    it->second->Rows.reserve(std::min<uint64_t>(length, section.Data.size() - offset));
  llvm::DWARFDataExtractor data(reader.dwarf->getDWARFObj(), section, little_endian,
                                unit.getAddressByteSize());
  uint64_t at = offset;
  if (llvm::Error error = it->second->parse(data, &at, *reader.dwarf, &unit, [](llvm::Error e) {
        llvm::consumeError(std::move(e));
      })) {
    llvm::consumeError(std::move(error));
    return nullptr;
  }
  return it->second.get();
}

// The line program of unit `unit_index` (`unit`), asked once per reader and remembered, none
// included: asking again reads the unit entry's attributes each time, and for a program whose
// header fails to parse the reader answers none the first time and the empty rest afterwards.
const llvm::DWARFDebugLine::LineTable* line_table(DwarfReader& reader, uint32_t unit_index,
                                                  llvm::DWARFUnit& unit) {
  auto it = reader.line_tables.find(unit_index);
  if (it == reader.line_tables.end()) {
    // The reader's diagnostics are dropped, as all others.
    const llvm::DWARFDebugLine::LineTable* table = nullptr;
    if (llvm::DWARFDie die = unit.getUnitDIE()) {
      auto offset = llvm::dwarf::toSectionOffset(die.find(llvm::dwarf::DW_AT_stmt_list));
      if (offset && *offset < unit.getLineSection().Data.size()) {
        table = parse_line_program(reader, unit, *offset);
      }
    }
    it = reader.line_tables.emplace(unit_index, table).first;
  }
  return it->second;
}

std::string lossy(const char* text) {
  return decode_utf8_lossy(std::string_view(text ? text : ""));
}

bool has_windows_root(std::string_view p) {
  return p.starts_with("\\") ||
         (p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
          p[1] == ':' && p[2] == '\\');
}

bool is_absolute_part(std::string_view p) {
  if (p.starts_with("/") || p.starts_with("\\")) return true;
  return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
         p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

NameLanguage unit_language(DwarfReader& reader, llvm::DWARFUnit& unit) {
  auto it = reader.languages.find(unit.getOffset());
  if (it != reader.languages.end()) return it->second;
  NameLanguage language = NameLanguage::kUnknown;
  if (auto value = unit.getUnitDIE(true).find(llvm::dwarf::DW_AT_language)) {
    language = name_language_of(value->getAsUnsignedConstant().value_or(0));
  }
  reader.languages.emplace(unit.getOffset(), language);
  return language;
}

// The path of entry `index` of a line program's file table: the unit's compilation directory, the
// entry's include directory (not for directory index 0), then the file name.
std::optional<std::string> file_path(const llvm::DWARFDebugLine::LineTable& table, uint64_t index,
                                     const char* comp_dir) {
  const auto& prologue = table.Prologue;
  if (!prologue.hasFileAtIndex(index)) return std::nullopt;
  const auto& entry = prologue.getFileNameEntry(index);
  auto name = entry.Name.getAsCString();
  if (!name) {
    llvm::consumeError(name.takeError());
    return std::nullopt;
  }
  std::string path = comp_dir ? lossy(comp_dir) : std::string();
  if (entry.DirIdx != 0) {
    const uint64_t dir = prologue.getVersion() >= 5 ? entry.DirIdx : entry.DirIdx - 1;
    if (dir < prologue.IncludeDirectories.size()) {
      auto text = prologue.IncludeDirectories[dir].getAsCString();
      if (text) {
        push_path(path, lossy(*text));
      } else {
        llvm::consumeError(text.takeError());
      }
    }
  }
  push_path(path, lossy(*name));
  return path;
}

std::optional<uint32_t> nonzero(uint32_t value) {
  return value == 0 ? std::nullopt : std::optional<uint32_t>(value);
}

// file_path of entry `index` of the line program `table` of unit `unit_index`, remembered by the
// reader (a unit's line program, once parsed, stays the same table).
std::optional<std::string> unit_file_path(DwarfReader& reader, uint32_t unit_index,
                                          llvm::DWARFUnit& unit,
                                          const llvm::DWARFDebugLine::LineTable& table,
                                          uint64_t index) {
  if (index > UINT32_MAX) return file_path(table, index, unit.getCompilationDir());
  const uint64_t key = (uint64_t{unit_index} << 32) | index;
  auto it = reader.paths.find(key);
  if (it == reader.paths.end()) {
    it = reader.paths.emplace(key, file_path(table, index, unit.getCompilationDir())).first;
  }
  return it->second;
}

// The line-table row of `address` in `unit`; false when the unit has no line program or no row.
bool line_row(DwarfReader& reader, uint32_t unit_index, llvm::DWARFUnit& unit, uint64_t address,
              SourceFrame& frame) {
  const auto* table = line_table(reader, unit_index, unit);
  if (!table) return false;
  const uint32_t row_index =
      table->lookupAddress({address, llvm::object::SectionedAddress::UndefSection});
  if (row_index == table->UnknownRowIndex) return false;
  const auto& row = table->Rows[row_index];
  frame.file = unit_file_path(reader, unit_index, unit, *table, row.File);
  frame.line = nonzero(row.Line);
  frame.column = nonzero(row.Column);
  return true;
}

const std::vector<DebugContext::UnitRange>& unit_ranges(DebugContext& ctx) {
  std::call_once(ctx.unit_ranges_once, [&ctx] {
    std::vector<DebugContext::UnitRange> ranges;
    for (const auto& unit : ctx.main.dwarf->compile_units()) {
      auto collected = unit->collectAddressRanges();
      if (!collected) {
        llvm::consumeError(collected.takeError());
        continue;
      }
      for (const auto& r : *collected) {
        if (r.LowPC < r.HighPC) ranges.push_back({r.LowPC, r.HighPC, ctx.unit_index(*unit)});
      }
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    ctx.unit_ranges = std::move(ranges);
  });
  return ctx.unit_ranges;
}

enum class FrameDetail {
  kAll,                // every frame
  kOutermostLocation,  // the last frame's file, line and column only (function null)
};

// frames_at (or its outermost location alone) in `reader`, for an address of unit `unit_index`.
void look_up(DebugContext& ctx, DwarfReader& reader, uint32_t unit_index, uint64_t address,
             FrameDetail detail, std::vector<SourceFrame>& frames) {
  llvm::DWARFUnit* unit =
      unit_index == kNoUnit ? nullptr : reader.dwarf->getUnitAtIndex(unit_index);
  if (unit) {
    // The innermost subroutine entry covering the address, then its inlining parents up to the
    // containing subprogram. (Split units are never opened.)
    llvm::SmallVector<llvm::DWARFDie, 4> chain;
    for (llvm::DWARFDie die = unit->getSubroutineForAddress(address); die; die = die.getParent()) {
      if (die.isSubprogramDIE()) {
        chain.push_back(die);
        break;
      }
      if (die.getTag() == llvm::dwarf::DW_TAG_inlined_subroutine) chain.push_back(die);
    }
    if (!chain.empty()) {
      const auto* table = line_table(reader, unit_index, *unit);
      uint32_t call_file = 0, call_line = 0, call_column = 0, discriminator = 0;
      if (detail == FrameDetail::kOutermostLocation) {
        // The containing function's frame: the line row of the address when nothing is inlined
        // there, else the call site of the outermost inlined function.
        SourceFrame frame;
        if (chain.size() == 1) {
          line_row(reader, unit_index, *unit, address, frame);
        } else {
          chain[chain.size() - 2].getCallerFrame(call_file, call_line, call_column, discriminator);
          if (table) frame.file = unit_file_path(reader, unit_index, *unit, *table, call_file);
          frame.line = nonzero(call_line);
          frame.column = nonzero(call_column);
        }
        frames.push_back(std::move(frame));
        return;
      }
      const NameLanguage language = unit_language(reader, *unit);
      for (size_t i = 0; i < chain.size(); ++i) {
        SourceFrame frame;
        if (const char* name = chain[i].getSubroutineName(llvm::DINameKind::LinkageName)) {
          frame.function = demangle_for_language(lossy(name), language);
        }
        if (i == 0) {
          line_row(reader, unit_index, *unit, address, frame);
        } else {
          if (table) frame.file = unit_file_path(reader, unit_index, *unit, *table, call_file);
          frame.line = nonzero(call_line);
          frame.column = nonzero(call_column);
        }
        if (i + 1 < chain.size()) {
          chain[i].getCallerFrame(call_file, call_line, call_column, discriminator);
        }
        frames.push_back(std::move(frame));
      }
      return;
    }
  }

  // Line-table fallback: the first unit covering the address whose line program has a row for it.
  uint32_t tried = kNoUnit;
  for (const auto& range : unit_ranges(ctx)) {
    if (range.start > address) break;
    if (address >= range.end || range.unit == tried) continue;
    tried = range.unit;
    llvm::DWARFUnit* covering =
        range.unit == kNoUnit ? nullptr : reader.dwarf->getUnitAtIndex(range.unit);
    SourceFrame frame;
    if (covering && line_row(reader, range.unit, *covering, address, frame)) {
      frames.push_back(std::move(frame));
      break;
    }
  }
}

}  // namespace

void push_path(std::string& path, std::string_view part) {
  if (is_absolute_part(part)) {
    path.assign(part);
    return;
  }
  const char separator = has_windows_root(path) ? '\\' : '/';
  if (!path.empty() && path.back() != separator) path += separator;
  path += part;
}

size_t lane_count(const DebugContext& ctx) { return ctx.lane_count; }

std::vector<SourceFrame> frames_at(DebugContext& ctx, uint64_t address) {
  return std::move(
      frames_at_each(ctx, std::span<const uint64_t>(&address, 1), ReaderUse::kKeep)[0]);
}

std::vector<std::vector<SourceFrame>> frames_at_each(DebugContext& ctx,
                                                     std::span<const uint64_t> addresses,
                                                     ReaderUse use) {
  std::vector<std::vector<SourceFrame>> frames(addresses.size());
  look_up_each(ctx, addresses, use, [&](DwarfReader& reader, size_t i, uint32_t unit) {
    look_up(ctx, reader, unit, addresses[i], FrameDetail::kAll, frames[i]);
  });
  return frames;
}

std::vector<std::optional<SourceFrame>> outermost_frames(DebugContext& ctx,
                                                         std::span<const uint64_t> addresses,
                                                         ReaderUse use) {
  std::vector<std::optional<SourceFrame>> outermost(addresses.size());
  look_up_each(ctx, addresses, use, [&](DwarfReader& reader, size_t i, uint32_t unit) {
    // At most one frame, through a list kept per thread.
    thread_local std::vector<SourceFrame> frames;
    frames.clear();
    look_up(ctx, reader, unit, addresses[i], FrameDetail::kOutermostLocation, frames);
    if (!frames.empty()) outermost[i] = std::move(frames.back());
  });
  return outermost;
}

}  // namespace celqor
