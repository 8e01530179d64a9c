#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "base/result.h"
#include "dwarf/dwarf_prescan.h"
#include "dwarf/elf_reader.h"

namespace celqor {

// One frame of an inlined call chain. Absent values are null in JSON; every key is always written.
struct SourceFrame {
  std::optional<std::string> function;  // demangled by the unit's language
  std::optional<std::string> file;
  std::optional<uint32_t> line;    // nullopt for line 0
  std::optional<uint32_t> column;  // nullopt for column 0

  bool operator==(const SourceFrame&) const = default;
};

// The DWARF lookup context of one image: owns the gathered debug sections (in place or
// decompressed) and the address symboliser over them. Not shareable between threads: it is used by
// one piece of work at a time (which may spread its look-ups over threads of its own).
class DebugContext;

// A parsed image with its optional DWARF context.
struct DebugImage {
  DebugImage(ElfFile file, std::unique_ptr<DebugContext> context);
  DebugImage(DebugImage&&) noexcept;
  ~DebugImage();

  ElfFile file;
  std::unique_ptr<DebugContext> context;  // null when the image has no usable .debug_info
};

// The 16 DWARF section names of an image, in gathering order (open_debug_image gathers those the
// symboliser reads).
const std::vector<std::string>& debug_section_names();

// At most this much memory (or half the machine's, when that is less) is used at once by all DWARF
// contexts together: their decompressed sections and the symboliser's structures.
inline constexpr uint64_t kMaxDwarfMemory = uint64_t{4} << 30;

// What one entry of a unit costs the symboliser: a 24-byte record in an array that grows by
// doubling (at most twice its contents resident while it moves).
inline constexpr uint64_t kSymboliserBytesPerEntry = 2 * 24;

// The process's allowance for DWARF contexts (kMaxDwarfMemory or half the physical memory).
MemoryBudget& dwarf_memory_budget();

// An upper bound of what the symboliser builds for DWARF data with these counts (entries,
// abbreviation tables, line programs, range lists and address ranges), in bytes.
uint64_t estimate_symboliser_memory(const DebugInfoCounts& counts,
                                    std::span<const uint8_t> debug_line, bool little_endian,
                                    uint64_t range_list_bytes, uint64_t aranges_bytes);

// Frees memory of the DWARF budget held by contexts kept for later use; answers whether it freed
// any.
using ReclaimDwarfMemory = std::function<bool()>;

// Parses the image and builds its DWARF context. Fails with "Unsupported ELF file: {}",
// "Cannot read {section}: {}" or "Invalid DWARF data: {}", checked in that order, or with
// "Not enough memory for the DWARF data: {}" when the decompressed sections and what the
// symboliser would build from them do not fit the memory budget (checked before either is made).
// The sections the symboliser never reads (.debug_loc, .debug_loclists, .debug_macinfo,
// .debug_macro, .debug_names) are not gathered: neither decompressed, nor checked, nor counted in
// the decompression budget, which covers the sections it reads. A missing or
// empty .debug_info is no failure (no context). Unreadable DWARF fails as a whole. When a
// reservation does not fit, `reclaim` (if given) is asked to free kept contexts before it is tried
// once more. The image's bytes must outlive the answer.
// How a context spreads its look-ups over threads and readers. The defaults are the product's.
struct DebugImageOptions {
  // Symboliser instances that look addresses up at once, each over its own run of compilation
  // units; 0: chosen from the size of the DWARF data and the processors. DWARF whose units refer to
  // each other (or share a line program) always gets one.
  size_t lanes = 0;
  // A one-pass look-up (ReaderUse::kRelease) starts a new reader, dropping what the last one
  // parsed, once that one has parsed this much of .debug_info (at least 256 bytes per unit).
  uint64_t renew_reader_bytes = uint64_t{256} << 10;
};

Result<DebugImage> open_debug_image(std::span<const uint8_t> bytes,
                                    const ReclaimDwarfMemory& reclaim = {},
                                    const DebugImageOptions& options = {});

// Runs work(const ElfFile&, DebugContext* /*null without DWARF*/) with a context built for `bytes`
// (open_debug_image, with `reclaim`) and answers its result; the context and any decompressed
// sections are dropped afterwards.
template <class Work>
auto with_debug_context(std::span<const uint8_t> bytes, Work&& work,
                        const ReclaimDwarfMemory& reclaim = {})
    -> Result<std::invoke_result_t<Work, const ElfFile&, DebugContext*>> {
  auto image = open_debug_image(bytes, reclaim);
  if (!image) return std::move(image).take_error();
  return work(std::as_const(image->file), image->context.get());
}

// The source frames at `address`, innermost inlined function first, the containing function last;
// the line-table location alone (function null) when no function covers the address; empty when
// nothing is known. Never fails.
std::vector<SourceFrame> frames_at(DebugContext& context, uint64_t address);

// How many lanes the context looks addresses up in (DebugImageOptions::lanes as granted).
size_t lane_count(const DebugContext& context);

enum class ReaderUse {
  kKeep,     // what is parsed stays with the context for later look-ups
  kRelease,  // one pass: what a unit's look-ups parsed may be dropped once they are answered
};

// frames_at for each address, in order. Addresses of different compilation units are looked up in
// parallel when the context has several lanes.
std::vector<std::vector<SourceFrame>> frames_at_each(DebugContext& context,
                                                     std::span<const uint64_t> addresses,
                                                     ReaderUse use);

// The last frame frames_at answers for each address (the location in the function that contains
// it, as written in its own source), without its function name; nullopt when frames_at answers
// none. As frames_at_each, but without reading any name.
std::vector<std::optional<SourceFrame>> outermost_frames(DebugContext& context,
                                                         std::span<const uint64_t> addresses,
                                                         ReaderUse use);

// Joins `part` to a source path: an absolute part replaces the path, otherwise it is appended with
// "/" (or "\" for a path that begins with "\" or a drive letter and ":\").
void push_path(std::string& path, std::string_view part);

}  // namespace celqor
