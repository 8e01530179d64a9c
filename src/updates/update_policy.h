#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace celqor {

enum class UpdateMode { kManual, kAuto, kOff };

// The update policy. Its JSON forms keep these snake-case keys in this order.
struct UpdatePolicy {
  UpdateMode mode = UpdateMode::kManual;
  std::string channel = "stable";
  std::optional<std::string> custom_endpoint;
  std::optional<uint64_t> last_check_epoch;

  bool operator==(const UpdatePolicy&) const = default;
};

inline constexpr std::string_view kPolicyFileName = "update_policy.json";

// Reads an UpdatePolicy from JSON text: an object (mode and channel required, the two optional
// fields missing or null, unknown keys ignored, a known key twice is an error) or an array of
// exactly four values in field order. mode is "manual"/"auto"/"off" or {"<name>": null}. Only JSON
// white space may follow the value. Fails with a reason text.
Result<UpdatePolicy> parse_update_policy(std::string_view json);

// Compact JSON: {"mode":..,"channel":..,"custom_endpoint":..,"last_check_epoch":..}.
std::string update_policy_json(const UpdatePolicy& policy);

// The file layout: "{", one line per field ("  \"key\": value", a comma after all but the last),
// "}" with no line end after it.
std::string policy_file_text(const UpdatePolicy& policy);

// Values the environment imposes on the effective policy.
struct PolicyOverrides {
  std::optional<UpdateMode> mode;              // from ORVIK_UPDATES
  std::optional<std::string> custom_endpoint;  // from ORVIK_UPDATE_ENDPOINT
};

// Applies the two variables' rules to their raw values (nullptr = unset): ORVIK_UPDATES lower-cased
// and trimmed of Unicode white space must be exactly a mode name; ORVIK_UPDATE_ENDPOINT trimmed
// must be non-empty. Values that are not valid UTF-8 are ignored.
PolicyOverrides overrides_from_values(const char* updates_mode, const char* update_endpoint);
// overrides_from_values() over the process environment.
PolicyOverrides read_policy_overrides();

// <config dir>/update_policy.json, or ./update_policy.json when the directory is unknown.
std::filesystem::path policy_file_path(const std::optional<std::filesystem::path>& config_dir);

// A policy file is a few hundred bytes; anything larger than this is not one.
inline constexpr uint64_t kMaxPolicyFileBytes = uint64_t{1} << 20;

// The one size rule of the policy file, for the reader and the writer alike: a file of `bytes`
// bytes is read, and a policy whose file text has that many bytes is written, only when this holds.
constexpr bool fits_policy_file(uint64_t bytes) { return bytes <= kMaxPolicyFileBytes; }

// The file's policy; the default policy when the file is missing, unreadable or invalid, or is not
// a regular file that fits_policy_file (a FIFO, a device or a directory never blocks).
UpdatePolicy load_policy_file(const std::filesystem::path& file);

// The effective policy: the file's (or the default) with the overrides applied. Writes nothing.
UpdatePolicy resolve_policy(const std::filesystem::path& file, const PolicyOverrides& overrides);

// Replaces the file atomically: the layout is written to a new file in the same directory, flushed
// to disk and renamed over the old one, so a crash or a full disk never leaves a truncated policy.
// Missing parent directories are created. Fails with the operating system's error text, or, before
// anything is created or written, with "Cannot store the update policy: ..." when its file text
// fails fits_policy_file (the next read would answer the default policy instead).
Status save_policy(const std::filesystem::path& file, const UpdatePolicy& policy);

// Stores `policy` and answers it. A field that an override currently imposes and that comes back
// with exactly the environment's value keeps the file's own value, so a temporary environment
// setting never becomes permanent; a different value is the user's choice and is stored.
Result<UpdatePolicy> set_policy(const std::filesystem::path& file, const UpdatePolicy& policy,
                                const PolicyOverrides& overrides);

}  // namespace celqor
