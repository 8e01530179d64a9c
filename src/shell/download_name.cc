#include "shell/download_name.h"

namespace celqor::shell {
namespace {

constexpr size_t kMaxNameBytes = 255;

bool refused_char(unsigned char c) {
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7f;
  }
}

// Cuts `text` to at most `max` bytes without splitting a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Position of the extension's dot, or npos (a leading dot does not start an extension).
size_t extension_dot(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  // Only the last path component is a name; both separators count, whatever system made it.
  if (const size_t sep = suggested.find_last_of("/\\"); sep != std::string_view::npos) {
    suggested = suggested.substr(sep + 1);
  }
  std::string name;
  name.reserve(suggested.size());
  for (unsigned char c : suggested) name += refused_char(c) ? '_' : static_cast<char>(c);

  const size_t first = name.find_first_not_of('.');
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());

  if (name.size() > kMaxNameBytes) {
    const size_t dot = extension_dot(name);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext.size() > 32) ext.clear();  // an "extension" that long is part of the name
    const std::string_view stem = std::string_view(name).substr(0, name.size() - ext.size());
    name = std::string(utf8_prefix(stem, kMaxNameBytes - ext.size())) + ext;
  }
  return name.empty() ? "download" : name;
}

std::string numbered_name(std::string_view name, unsigned n) {
  const std::string suffix = " (" + std::to_string(n) + ")";
  const size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::string(name) + suffix;
  return std::string(name.substr(0, dot)) + suffix + std::string(name.substr(dot));
}

std::filesystem::path unique_destination(
    const std::filesystem::path& dir, std::string_view name,
    const std::function<bool(const std::filesystem::path&)>& taken) {
  std::filesystem::path candidate = dir / std::string(name);
  for (unsigned n = 1; taken(candidate); ++n) {
    if (n > 9999) return {};
    // Keep the numbered name within the file-name limit too.
    std::string numbered = numbered_name(name, n);
    if (numbered.size() > kMaxNameBytes) {
      const size_t over = numbered.size() - kMaxNameBytes;
      const size_t dot = extension_dot(name);
      const std::string_view stem =
          name.substr(0, dot == std::string_view::npos ? name.size() : dot);
      const std::string_view ext =
          dot == std::string_view::npos ? std::string_view() : name.substr(dot);
      const std::string shorter =
          std::string(utf8_prefix(stem, stem.size() > over ? stem.size() - over : 0)) +
          std::string(ext);
      numbered = numbered_name(shorter, n);
    }
    candidate = dir / numbered;
  }
  return candidate;
}

}  // namespace celqor::shell
