#include "dwarf/debug_context.h"

#include <llvm/BinaryFormat/Dwarf.h>
#include <llvm/DebugInfo/DWARF/DWARFDie.h>
#include <llvm/DebugInfo/DWARF/DWARFFormValue.h>

#include <algorithm>
#include <optional>

#include "base/memory_budget.h"
#include "dwarf/compressed_section.h"
#include "dwarf/debug_lanes.h"
#include "dwarf/debug_readers.h"
#include "dwarf/dwarf_prescan.h"

namespace celqor {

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

// A section the symboliser reads, as the image's section table gives it.
struct FoundSection {
  const std::string* name;
  const ElfSection* section;
};

// The sections the symboliser reads, in gathering order, and what their decompressed forms will
// hold in all.
struct FoundSections {
  std::vector<FoundSection> sections;
  uint64_t decompressed_bytes = 0;
};

// The sections read and how each is stored, from their headers alone, so that all compressed
// sections read together get one budget, checked before anything is decompressed. Fails with
// "Cannot read {section}: {}".
Result<FoundSections> find_debug_sections(const ElfFile& file) {
  FoundSections found;
  for (const std::string& name : debug_section_names()) {
    if (!read_by_symboliser(name)) continue;
    const ElfSection* section = file.find_debug_section(name);
    if (!section) continue;
    auto compressed = file.compressed_stream(*section);
    if (!compressed) return make_error("Cannot read " + name + ": " + compressed.error());
    if (*compressed) {
      found.decompressed_bytes += (*compressed)->declared_size;
      if (found.decompressed_bytes > kMaxDecompressedImage) {
        return make_error("Cannot read " + name +
                          ": the compressed debug sections declare more than " +
                          std::to_string(kMaxDecompressedImage) + " bytes in all");
      }
    }
    found.sections.push_back({&name, section});
  }
  return found;
}

// A gathered section: its name and its index into DebugContext::sections.
using GatheredSection = std::pair<std::string, size_t>;

// Reads the found sections into the context (decompressing those stored compressed), in order.
// Fails with "Cannot read {section}: {}".
Result<std::vector<GatheredSection>> gather_sections(const ElfFile& file,
                                                     const std::vector<FoundSection>& found,
                                                     DebugContext& ctx) {
  std::vector<GatheredSection> gathered;
  for (const FoundSection& f : found) {
    const std::string& name = *f.name;
    auto data = file.section_data(*f.section);
    if (!data) return make_error("Cannot read " + name + ": " + data.error());
    gathered.emplace_back(name, ctx.sections.size());
    ctx.sections.push_back(std::move(data).value());
  }
  return gathered;
}

// Hands the gathered sections to the reader, whose in-memory section map is keyed without the
// leading dot.
void map_sections(DebugContext& ctx, const std::vector<GatheredSection>& gathered) {
  for (const auto& [name, index] : gathered) {
    const auto data = ctx.sections[index].bytes();
    ctx.buffers[name.substr(1)] = llvm::MemoryBuffer::getMemBuffer(
        llvm::StringRef(reinterpret_cast<const char*>(data.data()), data.size()), name,
        /*RequiresNullTerminator=*/false);
  }
}

// What the structural checks and the memory estimate read of the sections besides .debug_info and
// .debug_line (which the context keeps).
struct SectionsRead {
  std::span<const uint8_t> debug_abbrev;
  uint64_t range_list_bytes = 0;
  uint64_t aranges_bytes = 0;
};

// Keeps .debug_line with the context and answers what else the checks and the estimate read.
SectionsRead note_sections(DebugContext& ctx, const std::vector<GatheredSection>& gathered) {
  SectionsRead read;
  for (const auto& [name, index] : gathered) {
    const auto data = ctx.sections[index].bytes();
    if (name == ".debug_line") ctx.debug_line = data;
    if (name == ".debug_abbrev") read.debug_abbrev = data;
    if (name == ".debug_ranges" || name == ".debug_rnglists") read.range_list_bytes += data.size();
    if (name == ".debug_aranges") read.aranges_bytes = data.size();
  }
  return read;
}

// The structural checks of .debug_info, which also count what the symboliser will build. Fails
// with "Invalid DWARF data: {}". Abbreviation tables are the one thing the checks themselves keep,
// so they stop at what the budget could ever grant.
Result<DebugInfoCounts> check_and_count(std::span<const uint8_t> debug_info,
                                        std::span<const uint8_t> debug_abbrev, bool little_endian) {
  DebugInfoCounts counts;
  const uint64_t budget_total = dwarf_memory_budget().total();
  if (auto problem = check_debug_info(debug_info, debug_abbrev, little_endian, false, &counts,
                                      budget_total / 32, budget_total / kSymboliserBytesPerEntry)) {
    return make_error("Invalid DWARF data: " + *problem);
  }
  return counts;
}

// Reserves the `needed` bytes the symboliser will build, before it builds anything: with the
// `lanes` lanes' readers beside the main one when the budget has room for them at once (they parse
// disjoint units, so they add only what every reader builds), else for the main reader alone, which
// then answers everything. Answers the lanes granted; fails with "Not enough memory for the DWARF
// data: {}". `held`: what the image's decompressed sections have reserved already.
Result<size_t> reserve_symboliser_memory(DebugContext& ctx, const DebugInfoCounts& counts,
                                         uint64_t needed, size_t lanes, uint64_t held,
                                         const ReclaimDwarfMemory& reclaim) {
  std::optional<MemoryBudget::Reservation> parse;
  if (needed != UINT64_MAX) {
    uint64_t with_lanes = needed;
    add_bytes(with_lanes, lanes, estimate_reader_memory(counts));
    parse = reserve(with_lanes, {});
    ctx.lane_readers = parse.has_value();
  }
  if (!parse) {
    lanes = 1;
    parse = reserve(needed, reclaim);
  }
  if (!parse) return not_enough_memory(needed == UINT64_MAX ? needed : needed + held, held);
  ctx.reservations.push_back(std::move(*parse));
  return lanes;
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

// Creates the main reader and validates the units with it, keeping its first diagnostic; its later
// diagnostics are dropped. Fails with "Invalid DWARF data: {}".
Status open_main_reader(DebugContext& ctx) {
  DebugContext* raw = &ctx;
  ctx.main.dwarf = llvm::DWARFContext::create(
      ctx.buffers, ctx.address_size, ctx.little_endian,
      [raw](llvm::Error e) { raw->report(std::move(e)); },
      [raw](llvm::Error e) { raw->report(std::move(e)); });
  if (!ctx.main.dwarf) return make_error("Invalid DWARF data: cannot create the DWARF context");
  validate_units(ctx);
  if (ctx.first_error) return make_error("Invalid DWARF data: " + *ctx.first_error);
  ctx.recording = false;
  return {};
}

}  // namespace

Result<DebugImage> open_debug_image(std::span<const uint8_t> bytes,
                                    const ReclaimDwarfMemory& reclaim,
                                    const DebugImageOptions& options) {
  auto parsed = ElfFile::parse(bytes);
  if (!parsed) return make_error("Unsupported ELF file: " + parsed.error());
  ElfFile file = std::move(parsed).value();

  auto found = find_debug_sections(file);
  if (!found) return std::move(found).take_error();
  const uint64_t kept = found->decompressed_bytes;  // decompressed bytes the context will hold
  auto ctx = std::make_unique<DebugContext>();
  auto decompressed = reserve(kept, reclaim);
  if (!decompressed) return not_enough_memory(kept, 0);
  ctx->reservations.push_back(std::move(*decompressed));

  auto gathered = gather_sections(file, found->sections, *ctx);
  if (!gathered) return std::move(gathered).take_error();
  auto info = std::find_if(gathered->begin(), gathered->end(),
                           [](const auto& g) { return g.first == ".debug_info"; });
  if (info == gathered->end() || ctx->sections[info->second].bytes().empty()) {
    return DebugImage(std::move(file), nullptr);
  }
  const std::span<const uint8_t> debug_info = ctx->sections[info->second].bytes();

  map_sections(*ctx, *gathered);
  const SectionsRead read = note_sections(*ctx, *gathered);
  ctx->little_endian = file.is_little_endian();
  auto counts = check_and_count(debug_info, read.debug_abbrev, ctx->little_endian);
  if (!counts) return std::move(counts).take_error();
  const uint64_t needed =
      counts->over_limit ? UINT64_MAX
                         : estimate_symboliser_memory(*counts, ctx->debug_line, ctx->little_endian,
                                                      read.range_list_bytes, read.aranges_bytes);
  auto lanes = reserve_symboliser_memory(
      *ctx, *counts, needed, pick_lanes(options.lanes, *counts, debug_info.size()), kept, reclaim);
  if (!lanes) return std::move(lanes).take_error();

  ctx->address_size = file.is_64() ? 8 : 4;
  if (auto opened = open_main_reader(*ctx); !opened) return std::move(opened).take_error();
  assign_lanes(*ctx, *lanes);
  ctx->renew_reader_bytes =
      std::max<uint64_t>(options.renew_reader_bytes, ctx->unit_offsets.size() * 256);
  return DebugImage(std::move(file), std::move(ctx));
}

}  // namespace celqor
