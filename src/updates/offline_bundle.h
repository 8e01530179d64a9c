#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace celqor {

inline constexpr std::string_view kOfflineBundleVerifiedText =
    "Offline update bundle signature verified successfully.";

// Largest installer that is verified: 4 GiB. Only a legacy signature needs it read into memory; a
// prehashed one is checked against the digest computed while the file streams past.
inline constexpr uint64_t kMaxInstallerBytes = uint64_t{4} << 30;

struct OfflineBundleValidation {
  bool valid = true;
  uint64_t installer_bytes = 0;
  std::string message;
};

// Checks an installer against its detached minisign signature file with `expected_key` (bare base64
// or public-key file text) or, when it is nullopt, `builtin_key`. Reads only; the first failing
// step decides the error text. An installer that is not a regular file or exceeds
// kMaxInstallerBytes is refused before it is read; a path holding a NUL byte is refused as such,
// never opened as the path before the NUL.
Result<OfflineBundleValidation> verify_offline_bundle(
    std::string_view installer_path, std::string_view sig_path,
    const std::optional<std::string>& expected_key, std::string_view builtin_key);

// {"valid":..,"installer_bytes":..,"message":..}
std::string offline_bundle_validation_json(const OfflineBundleValidation& validation);

}  // namespace celqor
