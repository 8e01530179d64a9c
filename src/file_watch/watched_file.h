#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace celqor {

// Largest watched file handed back: 64 MiB. One byte more is read to tell "exactly 64 MiB" from
// "larger".
inline constexpr uint64_t kMaxWatchedFileBytes = 64ull * 1024 * 1024;

inline constexpr std::string_view kUnsupportedKindText = "Unsupported watched file type.";
inline constexpr std::string_view kUnsupportedExtensionText =
    "Selected file has an unsupported extension.";
inline constexpr std::string_view kSelectionInactiveText = "File selection is no longer active.";
inline constexpr std::string_view kTooLargeText = "Watched files must not exceed 64 MiB.";

// The extensions (lower case, no dot) offered and accepted for a watched-file kind ("elf",
// "snapshot"); nullopt for any other kind name, also one in another letter case.
std::optional<std::span<const std::string_view>> watch_kind_extensions(std::string_view kind);

// True when the path's extension (the final name's part after its last dot; a name without a dot,
// or whose only dot is its first character, has none) is valid UTF-8 and equals one of
// `extensions` ignoring ASCII letter case.
bool has_accepted_extension(const std::filesystem::path& path,
                            std::span<const std::string_view> extensions);

// The content revision: 16 lower-case hex digits of SipHash-1-3 (keys 0, 0) over the length as a
// little-endian u64 followed by the bytes. Depends on the content alone.
std::string content_revision(std::span<const uint8_t> bytes);

struct FileContent {
  std::string revision;
  std::vector<uint8_t> bytes;
};

// Reads the whole file (never more than 64 MiB + 1 byte) and answers its content, or nullopt when
// `previous_revision` equals the new revision exactly. Fails with the operating system's error text
// or kTooLargeText.
Result<std::optional<FileContent>> read_content(
    const std::filesystem::path& path, const std::optional<std::string>& previous_revision);

// {"revision":..,"bytes":[..]} written straight into one string (no document tree): a 64 MiB file
// becomes up to 256 MiB of text, so nothing is built twice.
std::string file_content_json(const FileContent& content);

// {"id":..,"name":..,"path":..}; name and path are the path's bytes decoded as UTF-8 with invalid
// sequences replaced by U+FFFD; name is the final component (empty when there is none).
std::string selected_file_json(uint64_t id, const std::filesystem::path& path);

}  // namespace celqor
