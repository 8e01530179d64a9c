#include "updates/offline_bundle.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/json_writer.h"
#include "base/os_error.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "updates/minisign.h"

namespace celqor {
namespace {

constexpr std::string_view kNulInPath = "file name contains a NUL byte";

// An open regular file of at most `limit` bytes. Only regular files are accepted, so a device,
// FIFO or directory named by the caller can neither block nor feed endless data. A path with a NUL
// byte is refused rather than cut at the NUL.
struct OpenFile {
  UniqueFd fd;
  uint64_t size = 0;
};

Result<OpenFile> open_regular_file(const std::string& path, uint64_t limit,
                                   std::string_view limit_text) {
  if (path.find('\0') != std::string::npos) return make_error(std::string(kNulInPath));
  OpenFile file{UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)), 0};
  if (file.fd.get() < 0) return make_error(last_os_error_text());
  struct stat info {};
  if (::fstat(file.fd.get(), &info) != 0) return make_error(last_os_error_text());
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  if (static_cast<uint64_t>(info.st_size) > limit) {
    return make_error("file is larger than " + std::string(limit_text));
  }
  file.size = static_cast<uint64_t>(info.st_size);
  return file;
}

// The whole file, as long as it was when opened (a file that shrinks while read ends early).
Result<std::vector<uint8_t>> read_whole(OpenFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.size));
  size_t filled = 0;
  while (filled < bytes.size()) {
    auto got = read_some(file.fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (!got) return std::move(got).take_error();
    if (*got == 0) break;
    filled += *got;
  }
  bytes.resize(filled);
  return bytes;
}

// The BLAKE2b-512 digest of the file as long as it was when opened, read in pieces: memory stays
// bounded whatever the file's size. Answers the digest and the number of bytes hashed.
Result<std::pair<MinisignDigest, uint64_t>> digest_of(OpenFile& file) {
  if (sodium_init() < 0) return make_error("cannot start the digest");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<uint8_t> buffer(size_t{1} << 20);
  uint64_t hashed = 0;
  while (hashed < file.size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), file.size - hashed));
    auto got = read_some(file.fd.get(), buffer.data(), want);
    if (!got) return std::move(got).take_error();
    if (*got == 0) break;
    crypto_generichash_update(&state, buffer.data(), *got);
    hashed += *got;
  }
  MinisignDigest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return std::pair{digest, hashed};
}

}  // namespace

Result<OfflineBundleValidation> verify_offline_bundle(
    std::string_view installer_path, std::string_view sig_path,
    const std::optional<std::string>& expected_key, std::string_view builtin_key) {
  const std::string_view key_text = expected_key ? std::string_view(*expected_key) : builtin_key;
  auto key = parse_minisign_key(key_text);
  if (!key) return make_error("Invalid updater public key format: " + key.error());

  const std::string installer_text(installer_path);
  auto installer_failed = [&](const std::string& why) {
    return make_error("Failed to read installer file '" + installer_text + "': " + why);
  };
  auto installer = open_regular_file(installer_text, kMaxInstallerBytes, "4 GiB");
  if (!installer) return installer_failed(installer.error());
  // A signature file is four short lines; 1 MiB is far beyond any real one.
  auto sig_file = open_regular_file(std::string(sig_path), uint64_t{1} << 20, "1 MiB");
  auto sig_bytes = sig_file ? read_whole(*sig_file) : std::move(sig_file).take_error();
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

  // A prehashed signature covers the installer's digest, which is computed as the file streams
  // past; only a legacy signature, over the bytes themselves, needs the whole file in memory.
  uint64_t installer_bytes = 0;
  Status verified;
  if (signature->prehashed) {
    auto digest = digest_of(*installer);
    if (!digest) return installer_failed(digest.error());
    installer_bytes = digest->second;
    verified = minisign_verify_digest(*key, *signature, digest->first);
  } else {
    auto bytes = read_whole(*installer);
    if (!bytes) return installer_failed(bytes.error());
    installer_bytes = bytes->size();
    verified = minisign_verify(*key, *signature, *bytes);
  }
  if (!verified) return make_error("Minisign signature verification failed: " + verified.error());
  return OfflineBundleValidation{true, installer_bytes, std::string(kOfflineBundleVerifiedText)};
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
