#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace celqor::shell {

// The page's suggested download name made safe as one file name in the download directory: any
// directory part is dropped, path separators, control characters and characters that other
// systems refuse become '_', leading dots and trailing dots and spaces are removed (no hidden
// files, no "." or ".."), and the name is cut to at most 255 bytes on a UTF-8 character boundary
// keeping its extension. An empty result becomes "download".
std::string safe_file_name(std::string_view suggested);

// "name.ext" with a copy number: numbered_name("report.csv", 2) == "report (2).csv". A name without
// an extension, or whose only dot leads it, gets the number at its end.
std::string numbered_name(std::string_view name, unsigned n);

// The first of name, "name (1).ext", "name (2).ext", ... in `dir` for which `taken` answers false.
// Gives up after 9999 copies and answers the empty path.
std::filesystem::path unique_destination(
    const std::filesystem::path& dir, std::string_view name,
    const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace celqor::shell
