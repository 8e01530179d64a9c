#include "dwarf/debug_context.h"

#include <llvm/ADT/StringMap.h>
#include <llvm/BinaryFormat/Dwarf.h>
#include <llvm/DebugInfo/DWARF/DWARFCompileUnit.h>
#include <llvm/DebugInfo/DWARF/DWARFContext.h>
#include <llvm/DebugInfo/DWARF/DWARFDebugAranges.h>
#include <llvm/DebugInfo/DWARF/DWARFDebugLine.h>
#include <llvm/DebugInfo/DWARF/DWARFDie.h>
#include <llvm/DebugInfo/DWARF/DWARFFormValue.h>
#include <llvm/DebugInfo/DWARF/DWARFUnit.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/MemoryBuffer.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "base/byte_reader.h"
#include "base/memory_budget.h"
#include "base/utf8.h"
#include "dwarf/demangle.h"
#include "dwarf/dwarf_prescan.h"
#include "dwarf/parallel_for.h"

namespace celqor {
namespace {

// The unit of an address: its index among the units of .debug_info.
constexpr uint32_t kNoUnit = UINT32_MAX;

// One instance of the DWARF reader over the context's sections, with what is cached over it. The
// reader parses lazily and is not thread-safe: one thread uses it at a time.
struct Reader {
  std::unique_ptr<llvm::DWARFContext> dwarf;
  std::map<uint64_t, NameLanguage> languages;  // by unit offset
  // Source paths by unit index (high 32 bits) and file index (low 32 bits).
  std::unordered_map<uint64_t, std::optional<std::string>> paths;
  // Each unit's line program as the reader first answered it (null: none, or none that parses).
  std::unordered_map<uint32_t, const llvm::DWARFDebugLine::LineTable*> line_tables;
  // The line programs parsed, by offset in .debug_line, kept whole even when parsing failed part
  // way (units naming the same program then get what was parsed).
  std::unordered_map<uint64_t, std::unique_ptr<llvm::DWARFDebugLine::LineTable>> line_programs;
};

// The line program at `offset` of unit `unit`'s line section, parsed once per reader. The reader's
// own per-context cache would do the same, but its row array grows by doubling from empty: every
// row is then copied up to twice more and the abandoned arrays are fresh memory each time. A row
// takes at least one byte of program, so the program's length bounds its row count; the array is
// reserved at that size once (address space beyond the rows is never touched, and the DWARF memory
// budget counts more than that per byte of line program). Null when parsing fails the first time.
const llvm::DWARFDebugLine::LineTable* parse_line_program(Reader& reader, llvm::DWARFUnit& unit,
                                                          uint64_t offset) {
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
const llvm::DWARFDebugLine::LineTable* line_table(Reader& reader, uint32_t unit_index,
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

}  // namespace

class DebugContext {
 public:
  // The memory this context may use: its decompressed sections and the symboliser's structures.
  std::vector<MemoryBudget::Reservation> reservations;
  // Sections stay alive (in the image or as decompressed copies) as long as the context, since the
  // DWARF reader keeps views into them.
  std::vector<SectionData> sections;
  llvm::StringMap<std::unique_ptr<llvm::MemoryBuffer>> buffers;
  uint8_t address_size = 8;
  bool little_endian = true;
  // The reader that checked the units and whose address ranges pick each address's unit. It looks
  // addresses up itself when there is one lane.
  Reader main;
  // While `recording`, the first diagnostic of the main reader is kept here; afterwards its
  // diagnostics are dropped (nothing of ours or the reader's reaches standard error).
  bool recording = true;
  std::optional<std::string> first_error;
  std::span<const uint8_t> debug_line;

  // Offsets and lengths of the units of .debug_info, ascending; a unit's index is its place here.
  std::vector<uint64_t> unit_offsets;
  std::vector<uint64_t> unit_lengths;
  // With more than one lane: the lane of each unit, and the lanes' readers, each made on its first
  // use and kept with the context.
  size_t lane_count = 1;
  std::vector<uint32_t> lane_of_unit;
  std::vector<Reader> lanes;
  // A one-pass look-up renews its reader after this much .debug_info (DebugImageOptions).
  uint64_t renew_reader_bytes = 0;
  // Whether the memory budget holds readers beside the main one; without, the main reader
  // answers every look-up.
  bool lane_readers = false;

  // Address ranges of all compile units, ascending by start, built on first use by the
  // line-table fallback (from any lane's thread).
  struct UnitRange {
    uint64_t start;
    uint64_t end;
    uint32_t unit;
  };
  std::once_flag unit_ranges_once;
  std::vector<UnitRange> unit_ranges;

  void report(llvm::Error error) {
    llvm::handleAllErrors(std::move(error), [this](const llvm::ErrorInfoBase& info) {
      if (recording && !first_error) first_error = info.message();
    });
  }

  // A reader over the sections whose diagnostics are dropped.
  std::unique_ptr<llvm::DWARFContext> quiet_reader() const {
    auto drop = [](llvm::Error e) { llvm::consumeError(std::move(e)); };
    return llvm::DWARFContext::create(buffers, address_size, little_endian, drop, drop);
  }

  Reader& lane(size_t index) {
    Reader& reader = lanes[index];
    if (!reader.dwarf) reader.dwarf = quiet_reader();
    return reader;
  }

  uint32_t unit_index(const llvm::DWARFUnit& unit) const {
    auto it = std::lower_bound(unit_offsets.begin(), unit_offsets.end(), unit.getOffset());
    if (it == unit_offsets.end() || *it != unit.getOffset()) return kNoUnit;
    return static_cast<uint32_t>(it - unit_offsets.begin());
  }
};

DebugImage::DebugImage(ElfFile f, std::unique_ptr<DebugContext> c)
    : file(std::move(f)), context(std::move(c)) {}
DebugImage::DebugImage(DebugImage&&) noexcept = default;
DebugImage::~DebugImage() = default;

const std::vector<std::string>& debug_section_names() {
  static const std::vector<std::string> kNames = {
      ".debug_abbrev",   ".debug_addr",     ".debug_aranges",     ".debug_info",
      ".debug_line",     ".debug_line_str", ".debug_loc",         ".debug_loclists",
      ".debug_macinfo",  ".debug_macro",    ".debug_names",       ".debug_ranges",
      ".debug_rnglists", ".debug_str",      ".debug_str_offsets", ".debug_types"};
  return kNames;
}

namespace {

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

// Every unit header must parse and every unit must have a readable unit entry and address ranges:
// DWARF data that fails any of these is refused as a whole.
void validate_units(DebugContext& ctx) {
  for (const auto& unit : ctx.main.dwarf->info_section_units()) {
    if (ctx.first_error) return;
    llvm::DWARFDie die = unit->getUnitDIE(true);
    if (!die && !ctx.first_error) {
      ctx.first_error = "unit at offset " + std::to_string(unit->getOffset()) + " has no entry";
    }
    if (!die) continue;
    if (auto offset = llvm::dwarf::toSectionOffset(die.find(llvm::dwarf::DW_AT_stmt_list))) {
      if (auto problem = check_line_header(ctx.debug_line, *offset, ctx.little_endian)) {
        ctx.first_error = *problem;
      }
    }
  }
  if (ctx.first_error) return;
  (void)ctx.main.dwarf->getDebugAranges();
}

NameLanguage unit_language(Reader& reader, llvm::DWARFUnit& unit) {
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
std::optional<std::string> unit_file_path(Reader& reader, uint32_t unit_index,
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
bool line_row(Reader& reader, uint32_t unit_index, llvm::DWARFUnit& unit, uint64_t address,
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

// The unit whose address ranges (by the main reader) hold `address`; kNoUnit when none does.
uint32_t unit_at(DebugContext& ctx, uint64_t address) {
  const uint64_t unit_offset = ctx.main.dwarf->getDebugAranges()->findAddress(address);
  const llvm::DWARFCompileUnit* unit = ctx.main.dwarf->getCompileUnitForOffset(unit_offset);
  return unit ? ctx.unit_index(*unit) : kNoUnit;
}

enum class FrameDetail {
  kAll,                // every frame
  kOutermostLocation,  // the last frame's file, line and column only (function null)
};

// frames_at (or its outermost location alone) in `reader`, for an address of unit `unit_index`.
void look_up(DebugContext& ctx, Reader& reader, uint32_t unit_index, uint64_t address,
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

MemoryBudget& dwarf_memory_budget() {
  static MemoryBudget budget(physical_memory_share(kMaxDwarfMemory));
  return budget;
}

namespace {

// Sizes of the symboliser's records, with the room a growing array takes (up to twice its
// contents) and a tree node's overhead.
constexpr uint64_t kPerEntry = kSymboliserBytesPerEntry;
constexpr uint64_t kPerAddressEntry = 96;       // a node of the address-to-function map
constexpr uint64_t kPerAbbreviation = 2 * 160;  // a declaration with its inline attributes
constexpr uint64_t kPerAbbreviationAttribute = 2 * 16;
constexpr uint64_t kPerLineProgramByte = 64;  // at most a 32-byte row per byte of program
// parse_line_program reserves one row per byte of program.
static_assert(sizeof(llvm::DWARFDebugLine::Row) <= kPerLineProgramByte);
constexpr uint64_t kPerRangeListByte = 32;  // at most a map node per 3 bytes of range list
constexpr uint64_t kPerArangesByte = 8;
constexpr uint64_t kPerUnit = 4096;

// Adds count * each to a total, saturating at UINT64_MAX.
void add_bytes(uint64_t& total, uint64_t count, uint64_t each) {
  const uint64_t part = count > UINT64_MAX / each ? UINT64_MAX : count * each;
  total = part > UINT64_MAX - total ? UINT64_MAX : total + part;
}

// What each reader builds whatever units it looks into: its unit headers and the abbreviation
// tables (every reader parses those its units use).
uint64_t estimate_reader_memory(const DebugInfoCounts& counts) {
  uint64_t total = 0;
  add_bytes(total, counts.units, kPerUnit);
  add_bytes(total, counts.abbreviations, kPerAbbreviation);
  add_bytes(total, counts.abbreviation_attributes, kPerAbbreviationAttribute);
  return total;
}

}  // namespace

uint64_t estimate_symboliser_memory(const DebugInfoCounts& counts,
                                    std::span<const uint8_t> debug_line, bool little_endian,
                                    uint64_t range_list_bytes, uint64_t aranges_bytes) {
  uint64_t total = 0;
  auto add = [&total](uint64_t count, uint64_t each) { add_bytes(total, count, each); };
  add(counts.entries, kPerEntry);
  add(counts.address_entries, kPerAddressEntry);
  add(counts.abbreviations, kPerAbbreviation);
  add(counts.abbreviation_attributes, kPerAbbreviationAttribute);
  add(counts.units, kPerUnit);
  add(range_list_bytes, kPerRangeListByte);
  add(aranges_bytes, kPerArangesByte);
  // Each line program a unit names is parsed on its own, from its offset to the end its header
  // gives (programs at distinct offsets may overlap).
  for (const uint64_t offset : counts.line_programs) {
    if (offset >= debug_line.size()) continue;
    ByteReader header(debug_line, static_cast<size_t>(offset),
                      little_endian ? Endian::kLittle : Endian::kBig);
    uint64_t length = header.u32();
    if (length == 0xffffffffu) length = header.u64();
    const uint64_t rest = debug_line.size() - offset;
    add(header.ok() ? std::min(length, rest) : rest, kPerLineProgramByte);
  }
  return total;
}

namespace {

// The sections the symboliser reads. The location lists, macro tables and the name index are never
// looked at for frames and line rows, so they are not gathered at all: neither decompressed nor
// checked, and they take no share of the decompression budget.
bool read_by_symboliser(std::string_view name) {
  return name != ".debug_loc" && name != ".debug_loclists" && name != ".debug_macinfo" &&
         name != ".debug_macro" && name != ".debug_names";
}

std::string mebibytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

// A reservation of `bytes` of the DWARF budget, retried once after `reclaim` freed kept contexts.
std::optional<MemoryBudget::Reservation> reserve(uint64_t bytes,
                                                 const ReclaimDwarfMemory& reclaim) {
  MemoryBudget& budget = dwarf_memory_budget();
  auto reservation = budget.reserve(bytes);
  if (!reservation && bytes <= budget.total() && reclaim && reclaim()) {
    reservation = budget.reserve(bytes);
  }
  return reservation;
}

// `held`: what this image has reserved already (and counts in `needed`). UINT64_MAX: more than the
// whole budget, counted no further.
Error not_enough_memory(uint64_t needed, uint64_t held) {
  MemoryBudget& budget = dwarf_memory_budget();
  const std::string prefix = "Not enough memory for the DWARF data: reading it needs ";
  if (needed == UINT64_MAX) {
    return make_error(prefix + "more than the " + mebibytes(budget.total()) + " MiB allowed");
  }
  const bool ever = needed <= budget.total();
  return make_error(prefix + "about " + mebibytes(needed) + " MiB, more than the " +
                    mebibytes(ever ? budget.free() + held : budget.total()) + " MiB " +
                    (ever ? "free now" : "allowed"));
}

}  // namespace

namespace {

// Lanes of this much .debug_info at least: below it a reader's set-up and a thread cost more than
// they save.
constexpr uint64_t kMinLaneBytes = uint64_t{128} << 10;
constexpr size_t kMaxLanes = 8;

// How many lanes to give DWARF data with these counts (`requested`, or by its size and the
// processors when 0): one when a unit may refer into another or shares its line program, since a
// lane would then parse units of other lanes again.
size_t pick_lanes(size_t requested, const DebugInfoCounts& counts, uint64_t info_bytes) {
  if (counts.outside_references > 0 || counts.shared_line_programs) return 1;
  size_t lanes = requested;
  if (lanes == 0) {
    lanes = std::min({usable_processors(), kMaxLanes,
                      static_cast<size_t>(std::max<uint64_t>(1, info_bytes / kMinLaneBytes))});
  }
  return static_cast<size_t>(std::clamp<uint64_t>(lanes, 1, std::max<uint64_t>(1, counts.units)));
}

// Records the units of .debug_info and shares them out over `lanes` lanes: runs of consecutive
// units of about equal size.
void assign_lanes(DebugContext& ctx, size_t lanes) {
  uint64_t total = 0;
  for (const auto& unit : ctx.main.dwarf->info_section_units()) {
    ctx.unit_offsets.push_back(unit->getOffset());
    ctx.unit_lengths.push_back(unit->getLength());
    total += unit->getLength();
  }
  lanes = std::min(lanes, ctx.unit_offsets.size());
  if (lanes <= 1 || total == 0) return;
  ctx.lane_count = lanes;
  ctx.lanes.resize(lanes);
  uint64_t before = 0;
  for (const uint64_t length : ctx.unit_lengths) {
    // The lane of the unit's middle.
    const uint64_t middle = before + length / 2;
    ctx.lane_of_unit.push_back(
        static_cast<uint32_t>(std::min<uint64_t>(lanes - 1, middle / (total / lanes + 1))));
    before += length;
  }
}

}  // namespace

Result<DebugImage> open_debug_image(std::span<const uint8_t> bytes,
                                    const ReclaimDwarfMemory& reclaim,
                                    const DebugImageOptions& options) {
  auto parsed = ElfFile::parse(bytes);
  if (!parsed) return make_error("Unsupported ELF file: " + parsed.error());
  ElfFile file = std::move(parsed).value();

  // The sections read and how each is stored, from their headers alone. All compressed sections
  // read together get one budget, checked before anything is decompressed.
  struct Found {
    const std::string* name;
    const ElfSection* section;
  };
  std::vector<Found> found;
  uint64_t kept = 0;  // decompressed bytes the context will hold
  for (const std::string& name : debug_section_names()) {
    if (!read_by_symboliser(name)) continue;
    const ElfSection* section = file.find_debug_section(name);
    if (!section) continue;
    auto compressed = file.compressed_stream(*section);
    if (!compressed) return make_error("Cannot read " + name + ": " + compressed.error());
    if (*compressed) {
      kept += (*compressed)->declared_size;
      if (kept > kMaxDecompressedImage) {
        return make_error("Cannot read " + name +
                          ": the compressed debug sections declare more than " +
                          std::to_string(kMaxDecompressedImage) + " bytes in all");
      }
    }
    found.push_back({&name, section});
  }

  auto ctx = std::make_unique<DebugContext>();
  auto decompressed = reserve(kept, reclaim);
  if (!decompressed) return not_enough_memory(kept, 0);
  ctx->reservations.push_back(std::move(*decompressed));

  std::vector<std::pair<std::string, size_t>> gathered;  // name, index into ctx->sections
  for (const Found& f : found) {
    const std::string& name = *f.name;
    auto data = file.section_data(*f.section);
    if (!data) return make_error("Cannot read " + name + ": " + data.error());
    gathered.emplace_back(name, ctx->sections.size());
    ctx->sections.push_back(std::move(data).value());
  }
  auto info = std::find_if(gathered.begin(), gathered.end(),
                           [](const auto& g) { return g.first == ".debug_info"; });
  if (info == gathered.end() || ctx->sections[info->second].bytes().empty()) {
    return DebugImage(std::move(file), nullptr);
  }

  // The reader's in-memory section map is keyed without the leading dot.
  for (const auto& [name, index] : gathered) {
    const auto data = ctx->sections[index].bytes();
    ctx->buffers[name.substr(1)] = llvm::MemoryBuffer::getMemBuffer(
        llvm::StringRef(reinterpret_cast<const char*>(data.data()), data.size()), name,
        /*RequiresNullTerminator=*/false);
  }
  std::span<const uint8_t> debug_abbrev;
  uint64_t range_list_bytes = 0;
  uint64_t aranges_bytes = 0;
  for (const auto& [name, index] : gathered) {
    const auto data = ctx->sections[index].bytes();
    if (name == ".debug_line") ctx->debug_line = data;
    if (name == ".debug_abbrev") debug_abbrev = data;
    if (name == ".debug_ranges" || name == ".debug_rnglists") range_list_bytes += data.size();
    if (name == ".debug_aranges") aranges_bytes = data.size();
  }
  ctx->little_endian = file.is_little_endian();
  // The structural checks also count what the symboliser will build; its memory is reserved
  // before it builds anything. Abbreviation tables are the one thing the checks themselves keep,
  // so they stop at what the budget could ever grant.
  DebugInfoCounts counts;
  const uint64_t budget_total = dwarf_memory_budget().total();
  if (auto problem = check_debug_info(ctx->sections[info->second].bytes(), debug_abbrev,
                                      ctx->little_endian, false, &counts, budget_total / 32,
                                      budget_total / kSymboliserBytesPerEntry)) {
    return make_error("Invalid DWARF data: " + *problem);
  }
  const uint64_t needed =
      counts.over_limit ? UINT64_MAX
                        : estimate_symboliser_memory(counts, ctx->debug_line, ctx->little_endian,
                                                     range_list_bytes, aranges_bytes);
  // The lanes' readers (beside the main one) parse disjoint units, so they add only what every
  // reader builds; without room for that the main reader answers everything alone.
  size_t lanes = pick_lanes(options.lanes, counts, ctx->sections[info->second].bytes().size());
  std::optional<MemoryBudget::Reservation> parse;
  if (needed != UINT64_MAX) {
    uint64_t with_lanes = needed;
    add_bytes(with_lanes, lanes, estimate_reader_memory(counts));
    parse = reserve(with_lanes, {});
    ctx->lane_readers = parse.has_value();
  }
  if (!parse) {
    lanes = 1;
    parse = reserve(needed, reclaim);
  }
  if (!parse) return not_enough_memory(needed == UINT64_MAX ? needed : needed + kept, kept);
  ctx->reservations.push_back(std::move(*parse));

  DebugContext* raw = ctx.get();
  ctx->address_size = file.is_64() ? 8 : 4;
  ctx->main.dwarf = llvm::DWARFContext::create(
      ctx->buffers, ctx->address_size, ctx->little_endian,
      [raw](llvm::Error e) { raw->report(std::move(e)); },
      [raw](llvm::Error e) { raw->report(std::move(e)); });
  if (!ctx->main.dwarf) return make_error("Invalid DWARF data: cannot create the DWARF context");
  validate_units(*ctx);
  if (ctx->first_error) return make_error("Invalid DWARF data: " + *ctx->first_error);
  ctx->recording = false;
  assign_lanes(*ctx, lanes);
  ctx->renew_reader_bytes =
      std::max<uint64_t>(options.renew_reader_bytes, ctx->unit_offsets.size() * 256);
  return DebugImage(std::move(file), std::move(ctx));
}

size_t lane_count(const DebugContext& ctx) { return ctx.lane_count; }

std::vector<SourceFrame> frames_at(DebugContext& ctx, uint64_t address) {
  return std::move(
      frames_at_each(ctx, std::span<const uint64_t>(&address, 1), ReaderUse::kKeep)[0]);
}

namespace {

// Runs look(reader, index, unit) for each address (its index and unit) in the reader that answers
// for its unit: the main reader, or with several lanes (or one pass) the lanes' readers in
// parallel, each lane with the addresses of its units.
void look_up_each(DebugContext& ctx, std::span<const uint64_t> addresses, ReaderUse use,
                  const std::function<void(Reader&, size_t, uint32_t)>& look) {
  std::vector<uint32_t> units(addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) units[i] = unit_at(ctx, addresses[i]);
  if (!ctx.lane_readers || (use == ReaderUse::kKeep && ctx.lane_count <= 1)) {
    for (size_t i = 0; i < addresses.size(); ++i) look(ctx.main, i, units[i]);
    return;
  }
  // Addresses of no unit go to the first lane.
  std::vector<std::vector<size_t>> work(ctx.lane_count);
  for (size_t i = 0; i < addresses.size(); ++i) {
    work[units[i] == kNoUnit || ctx.lane_count <= 1 ? 0 : ctx.lane_of_unit[units[i]]].push_back(i);
  }
  std::vector<size_t> busy;
  for (size_t lane = 0; lane < work.size(); ++lane) {
    if (!work[lane].empty()) busy.push_back(lane);
  }
  if (use == ReaderUse::kKeep) {
    run_in_parallel(busy.size(), [&](size_t task) {
      const size_t lane = busy[task];
      Reader& reader = ctx.lane(lane);
      for (const size_t i : work[lane]) look(reader, i, units[i]);
    });
    return;
  }
  // One pass: each lane takes its addresses unit by unit and starts a new reader (dropping what the
  // last one parsed) once it has parsed enough units that a reader's set-up, which reads every
  // unit header, costs little beside them.
  run_in_parallel(busy.size(), [&](size_t task) {
    std::vector<size_t>& mine = work[busy[task]];
    std::stable_sort(mine.begin(), mine.end(),
                     [&units](size_t a, size_t b) { return units[a] < units[b]; });
    Reader reader;
    uint64_t parsed = 0;
    uint32_t unit = kNoUnit;
    for (const size_t i : mine) {
      if (units[i] != unit || !reader.dwarf) {
        if (parsed >= ctx.renew_reader_bytes) {
          reader = Reader{};
          parsed = 0;
        }
        unit = units[i];
        if (unit != kNoUnit) parsed += ctx.unit_lengths[unit];
      }
      if (!reader.dwarf) reader.dwarf = ctx.quiet_reader();
      look(reader, i, units[i]);
    }
  });
}

}  // namespace

std::vector<std::vector<SourceFrame>> frames_at_each(DebugContext& ctx,
                                                     std::span<const uint64_t> addresses,
                                                     ReaderUse use) {
  std::vector<std::vector<SourceFrame>> frames(addresses.size());
  look_up_each(ctx, addresses, use, [&](Reader& reader, size_t i, uint32_t unit) {
    look_up(ctx, reader, unit, addresses[i], FrameDetail::kAll, frames[i]);
  });
  return frames;
}

std::vector<std::optional<SourceFrame>> outermost_frames(DebugContext& ctx,
                                                         std::span<const uint64_t> addresses,
                                                         ReaderUse use) {
  std::vector<std::optional<SourceFrame>> outermost(addresses.size());
  look_up_each(ctx, addresses, use, [&](Reader& reader, size_t i, uint32_t unit) {
    // At most one frame, through a list kept per thread.
    thread_local std::vector<SourceFrame> frames;
    frames.clear();
    look_up(ctx, reader, unit, addresses[i], FrameDetail::kOutermostLocation, frames);
    if (!frames.empty()) outermost[i] = std::move(frames.back());
  });
  return outermost;
}

}  // namespace celqor
