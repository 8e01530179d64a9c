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

#include "base/utf8.h"
#include "dwarf/demangle.h"
#include "dwarf/dwarf_prescan.h"

namespace celqor {

class DebugContext {
 public:
  // Sections stay alive (in the image or as decompressed copies) as long as the context, since the
  // DWARF reader keeps views into them.
  std::vector<SectionData> sections;
  llvm::StringMap<std::unique_ptr<llvm::MemoryBuffer>> buffers;
  std::unique_ptr<llvm::DWARFContext> dwarf;
  // While `recording`, the first diagnostic of the DWARF reader is kept here; afterwards its
  // diagnostics are dropped (nothing of ours or the reader's reaches standard error).
  bool recording = true;
  std::optional<std::string> first_error;
  std::span<const uint8_t> debug_line;
  bool little_endian = true;

  // Address ranges of all compile units, ascending by start, built on first use by the
  // line-table fallback.
  struct UnitRange {
    uint64_t start;
    uint64_t end;
    llvm::DWARFUnit* unit;
  };
  std::optional<std::vector<UnitRange>> unit_ranges;
  std::map<uint64_t, NameLanguage> languages;  // by unit offset

  void report(llvm::Error error) {
    llvm::handleAllErrors(std::move(error), [this](const llvm::ErrorInfoBase& info) {
      if (recording && !first_error) first_error = info.message();
    });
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
  for (const auto& unit : ctx.dwarf->info_section_units()) {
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
  (void)ctx.dwarf->getDebugAranges();
}

NameLanguage unit_language(DebugContext& ctx, llvm::DWARFUnit& unit) {
  auto it = ctx.languages.find(unit.getOffset());
  if (it != ctx.languages.end()) return it->second;
  NameLanguage language = NameLanguage::kUnknown;
  if (auto value = unit.getUnitDIE(true).find(llvm::dwarf::DW_AT_language)) {
    language = name_language_of(value->getAsUnsignedConstant().value_or(0));
  }
  ctx.languages.emplace(unit.getOffset(), language);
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

// The line-table row of `address` in `unit`; false when the unit has no line program or no row.
bool line_row(DebugContext& ctx, llvm::DWARFUnit& unit, uint64_t address, SourceFrame& frame) {
  const auto* table = ctx.dwarf->getLineTableForUnit(&unit);
  if (!table) return false;
  const uint32_t row_index =
      table->lookupAddress({address, llvm::object::SectionedAddress::UndefSection});
  if (row_index == table->UnknownRowIndex) return false;
  const auto& row = table->Rows[row_index];
  frame.file = file_path(*table, row.File, unit.getCompilationDir());
  frame.line = nonzero(row.Line);
  frame.column = nonzero(row.Column);
  return true;
}

const std::vector<DebugContext::UnitRange>& unit_ranges(DebugContext& ctx) {
  if (!ctx.unit_ranges) {
    std::vector<DebugContext::UnitRange> ranges;
    for (const auto& unit : ctx.dwarf->compile_units()) {
      auto collected = unit->collectAddressRanges();
      if (!collected) {
        llvm::consumeError(collected.takeError());
        continue;
      }
      for (const auto& r : *collected) {
        if (r.LowPC < r.HighPC) ranges.push_back({r.LowPC, r.HighPC, unit.get()});
      }
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    ctx.unit_ranges = std::move(ranges);
  }
  return *ctx.unit_ranges;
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

Result<DebugImage> open_debug_image(std::span<const uint8_t> bytes) {
  auto parsed = ElfFile::parse(bytes);
  if (!parsed) return make_error("Unsupported ELF file: " + parsed.error());
  ElfFile file = std::move(parsed).value();

  auto ctx = std::make_unique<DebugContext>();
  std::vector<std::pair<std::string, size_t>> gathered;  // name, index into ctx->sections
  for (const std::string& name : debug_section_names()) {
    const ElfSection* section = file.find_debug_section(name);
    if (!section) continue;
    auto data = file.section_data(*section);
    if (!data) return make_error("Cannot read " + name + ": " + data.error());
    gathered.emplace_back(name, ctx->sections.size());
    ctx->sections.push_back(std::move(data).value());
  }
  auto info = std::find_if(gathered.begin(), gathered.end(),
                           [](const auto& g) { return g.first == ".debug_info"; });
  if (info == gathered.end() || ctx->sections[info->second].bytes().empty()) {
    return DebugImage(std::move(file), nullptr);
  }

  // The reader's in-memory section map is keyed without the leading dot. .debug_names is gathered
  // but the symboliser never uses it.
  for (const auto& [name, index] : gathered) {
    if (name == ".debug_names") continue;
    const auto data = ctx->sections[index].bytes();
    ctx->buffers[name.substr(1)] = llvm::MemoryBuffer::getMemBuffer(
        llvm::StringRef(reinterpret_cast<const char*>(data.data()), data.size()), name,
        /*RequiresNullTerminator=*/false);
  }
  std::span<const uint8_t> debug_abbrev;
  for (const auto& [name, index] : gathered) {
    if (name == ".debug_line") ctx->debug_line = ctx->sections[index].bytes();
    if (name == ".debug_abbrev") debug_abbrev = ctx->sections[index].bytes();
  }
  ctx->little_endian = file.is_little_endian();
  if (auto problem =
          check_debug_info(ctx->sections[info->second].bytes(), debug_abbrev, ctx->little_endian)) {
    return make_error("Invalid DWARF data: " + *problem);
  }
  DebugContext* raw = ctx.get();
  ctx->dwarf = llvm::DWARFContext::create(
      ctx->buffers, file.is_64() ? 8 : 4, file.is_little_endian(),
      [raw](llvm::Error e) { raw->report(std::move(e)); },
      [raw](llvm::Error e) { raw->report(std::move(e)); });
  if (!ctx->dwarf) return make_error("Invalid DWARF data: cannot create the DWARF context");
  validate_units(*ctx);
  if (ctx->first_error) return make_error("Invalid DWARF data: " + *ctx->first_error);
  ctx->recording = false;
  return DebugImage(std::move(file), std::move(ctx));
}

std::vector<SourceFrame> frames_at(DebugContext& ctx, uint64_t address) {
  std::vector<SourceFrame> frames;
  const uint64_t unit_offset = ctx.dwarf->getDebugAranges()->findAddress(address);
  llvm::DWARFCompileUnit* unit = ctx.dwarf->getCompileUnitForOffset(unit_offset);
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
    const NameLanguage language = chain.empty() ? NameLanguage::kOther : unit_language(ctx, *unit);
    const auto* table = chain.empty() ? nullptr : ctx.dwarf->getLineTableForUnit(unit);
    const char* comp_dir = chain.empty() ? nullptr : unit->getCompilationDir();
    uint32_t call_file = 0, call_line = 0, call_column = 0, discriminator = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
      SourceFrame frame;
      if (const char* name = chain[i].getSubroutineName(llvm::DINameKind::LinkageName)) {
        frame.function = demangle_for_language(lossy(name), language);
      }
      if (i == 0) {
        line_row(ctx, *unit, address, frame);
      } else {
        if (table) frame.file = file_path(*table, call_file, comp_dir);
        frame.line = nonzero(call_line);
        frame.column = nonzero(call_column);
      }
      if (i + 1 < chain.size()) {
        chain[i].getCallerFrame(call_file, call_line, call_column, discriminator);
      }
      frames.push_back(std::move(frame));
    }
  }
  if (!frames.empty()) return frames;

  // Line-table fallback: the first unit covering the address whose line program has a row for it.
  llvm::DWARFUnit* tried = nullptr;
  for (const auto& range : unit_ranges(ctx)) {
    if (range.start > address) break;
    if (address >= range.end || range.unit == tried) continue;
    tried = range.unit;
    SourceFrame frame;
    if (line_row(ctx, *range.unit, address, frame)) {
      frames.push_back(std::move(frame));
      break;
    }
  }
  return frames;
}

}  // namespace celqor
