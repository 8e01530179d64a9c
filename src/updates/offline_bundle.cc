#include "updates/offline_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/json_writer.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "updates/minisign.h"

namespace celqor {
namespace {

// Reads a whole file of at most `limit` bytes. Only regular files are read, so a device, FIFO or
// directory named by the caller can neither block nor feed endless data.
Result<std::vector<uint8_t>> read_regular_file(const std::string& path, uint64_t limit,
                                               std::string_view limit_text) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return make_error(last_os_error_text());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return make_error(last_os_error_text());
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  if (static_cast<uint64_t>(info.st_size) > limit) {
    return make_error("file is larger than " + std::string(limit_text));
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return make_error(last_os_error_text());
    if (got == 0) break;  // the file shrank while it was read
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

Result<OfflineBundleValidation> verify_offline_bundle(
    std::string_view installer_path, std::string_view sig_path,
    const std::optional<std::string>& expected_key, std::string_view builtin_key) {
  const std::string_view key_text = expected_key ? std::string_view(*expected_key) : builtin_key;
  auto key = parse_minisign_key(key_text);
  if (!key) return make_error("Invalid updater public key format: " + key.error());

  auto installer = read_regular_file(std::string(installer_path), kMaxInstallerBytes, "4 GiB");
  if (!installer) {
    return make_error("Failed to read installer file '" + std::string(installer_path) +
                      "': " + installer.error());
  }
  // A signature file is four short lines; 1 MiB is far beyond any real one.
  auto sig_bytes = read_regular_file(std::string(sig_path), uint64_t{1} << 20, "1 MiB");
  if (!sig_bytes) {
    return make_error("Failed to read signature file '" + std::string(sig_path) +
                      "': " + sig_bytes.error());
  }
  const std::string_view sig_text(reinterpret_cast<const char*>(sig_bytes->data()),
                                  sig_bytes->size());
  if (!is_valid_utf8(sig_text)) {
    return make_error("Failed to read signature file '" + std::string(sig_path) +
                      "': stream did not contain valid UTF-8");
  }
  auto signature = parse_minisign_signature(sig_text);
  if (!signature) return make_error("Invalid minisign signature format: " + signature.error());
  if (auto verified = minisign_verify(*key, *signature, *installer); !verified) {
    return make_error("Minisign signature verification failed: " + verified.error());
  }
  return OfflineBundleValidation{true, installer->size(), std::string(kOfflineBundleVerifiedText)};
}

std::string offline_bundle_validation_json(const OfflineBundleValidation& validation) {
  JsonWriter out;
  out.begin_object();
  out.key("valid").boolean(validation.valid);
  out.key("installer_bytes").uint(validation.installer_bytes);
  out.key("message").string(validation.message);
  out.end_object();
  return std::move(out).take();
}

}  // namespace celqor
