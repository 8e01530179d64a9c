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

}  // namespace celqor
