#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "dwarf/debug_lookup.h"
#include "dwarf/elf_reader.h"
#include "dwarf/symboliser_memory.h"

namespace celqor {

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

// Frees memory of the DWARF budget held by contexts kept for later use; answers whether it freed
// any.
using ReclaimDwarfMemory = std::function<bool()>;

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

}  // namespace celqor
