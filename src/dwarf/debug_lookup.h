#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dwarf/reader_use.h"

namespace celqor {

// One frame of an inlined call chain. Absent values are null in JSON; every key is always written.
struct SourceFrame {
  std::optional<std::string> function;  // demangled by the unit's language
  std::optional<std::string> file;
  std::optional<uint32_t> line;    // nullopt for line 0
  std::optional<uint32_t> column;  // nullopt for column 0

  bool operator==(const SourceFrame&) const = default;
};

class DebugContext;  // the DWARF lookup context of one image (debug_context.h)

// The source frames at `address`, innermost inlined function first, the containing function last;
// the line-table location alone (function null) when no function covers the address; empty when
// nothing is known. Never fails.
std::vector<SourceFrame> frames_at(DebugContext& context, uint64_t address);

// How many lanes the context looks addresses up in (DebugImageOptions::lanes as granted).
size_t lane_count(const DebugContext& context);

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
