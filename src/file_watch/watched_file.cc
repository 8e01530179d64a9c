#include "file_watch/watched_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "base/json_writer.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "file_watch/siphash13.h"

namespace celqor {
namespace {

constexpr std::array<std::string_view, 1> kElfExtensions = {"elf"};
constexpr std::array<std::string_view, 2> kSnapshotExtensions = {"bin", "dump"};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The final component of a path as raw bytes: trailing separators are ignored; "", "." and ".."
// have no name.
std::string_view final_name(const std::string& native) {
  std::string_view text = native;
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  const size_t slash = text.rfind('/');
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name == "." || name == ".." || name == "/") return {};
  return name;
}

std::string revision_text(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(text, 16);
}

// Reads from the current offset to the end, never more than 64 MiB + 1 bytes (so that "larger
// than 64 MiB" can be told apart). `size_hint` only sizes the first allocation: one byte more than
// it, so that the end of a file of that size is seen without growing.
Result<std::vector<uint8_t>> read_capped(int fd, uint64_t size_hint) {
  constexpr size_t kReadLimit = kMaxWatchedFileBytes + 1;
  const size_t initial = size_hint > 0
                             ? static_cast<size_t>(std::min<uint64_t>(size_hint + 1, kReadLimit))
                             : size_t{1} << 16;
  std::vector<uint8_t> bytes(initial);
  size_t filled = 0;
  while (filled < kReadLimit) {
    if (filled == bytes.size()) bytes.resize(std::min(kReadLimit, std::max(filled * 2, initial)));
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// The content revision of the rest of the file, computed while streaming, assuming it holds exactly
// `expected_size` bytes (the length enters the hash first). nullopt when the length differs.
Result<std::optional<std::string>> streamed_revision(int fd, uint64_t expected_size) {
  SipHasher13 hasher(0, 0);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(expected_size >> (8 * i));
  hasher.update(length);
  std::vector<uint8_t> buffer(size_t{1} << 18);
  uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error_text());
    }
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    if (total > expected_size) return std::optional<std::string>();
    hasher.update(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)));
  }
  if (total != expected_size) return std::optional<std::string>();
  return std::optional<std::string>(revision_text(hasher.finish()));
}

}  // namespace

std::optional<std::span<const std::string_view>> watch_kind_extensions(std::string_view kind) {
  if (kind == "elf") return std::span<const std::string_view>(kElfExtensions);
  if (kind == "snapshot") return std::span<const std::string_view>(kSnapshotExtensions);
  return std::nullopt;
}

bool has_accepted_extension(const std::filesystem::path& path,
                            std::span<const std::string_view> extensions) {
  const std::string_view name = final_name(path.native());
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return false;
  for (std::string_view accepted : extensions) {
    if (equals_ignore_ascii_case(extension, accepted)) return true;
  }
  return false;
}

std::string content_revision(std::span<const uint8_t> bytes) {
  SipHasher13 hasher(0, 0);
  uint8_t length[8];
  uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(n >> (8 * i));
  hasher.update(length);
  hasher.update(bytes);
  return revision_text(hasher.finish());
}

Result<std::optional<FileContent>> read_content(
    const std::filesystem::path& path, const std::optional<std::string>& previous_revision) {
  // O_NONBLOCK: a FIFO picked as a watched file must not hang a worker in open() or read(); it has
  // no effect on regular files.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return make_error(last_os_error_text());

  struct stat info {};
  const bool regular = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
  const uint64_t size_hint = regular && info.st_size >= 0 ? static_cast<uint64_t>(info.st_size) : 0;

  // A poll of an unchanged file is the common case: hash it while streaming through a small buffer
  // and answer "unchanged" without building a copy of up to 64 MiB. When the revision differs, or
  // the file's length turned out not to be the one fstat reported, it is read again from the start
  // and the answer (content and revision) comes from that second read alone.
  if (previous_revision && regular && size_hint <= kMaxWatchedFileBytes) {
    auto streamed = streamed_revision(fd.get(), size_hint);
    if (!streamed) return std::move(streamed).take_error();
    if (*streamed && **streamed == *previous_revision) return std::optional<FileContent>();
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return make_error(last_os_error_text());
  }

  auto bytes = read_capped(fd.get(), regular ? size_hint : 0);
  if (!bytes) return std::move(bytes).take_error();
  if (bytes->size() > kMaxWatchedFileBytes) return make_error(std::string(kTooLargeText));

  std::string revision = content_revision(*bytes);
  if (previous_revision && *previous_revision == revision) {
    return std::optional<FileContent>();
  }
  return std::optional<FileContent>(FileContent{std::move(revision), std::move(*bytes)});
}

std::string file_content_json(const FileContent& content) {
  JsonWriter out;
  out.reserve(content.bytes.size() * 4 + 48);
  out.begin_object();
  out.key("revision").string(content.revision);
  out.key("bytes").bytes(content.bytes);
  out.end_object();
  return std::move(out).take();
}

std::string selected_file_json(uint64_t id, const std::filesystem::path& path) {
  JsonWriter out;
  out.begin_object();
  out.key("id").uint(id);
  out.key("name").string(decode_utf8_lossy(final_name(path.native())));
  out.key("path").string(decode_utf8_lossy(path.native()));
  out.end_object();
  return std::move(out).take();
}

}  // namespace celqor
