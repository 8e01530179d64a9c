#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "base/result.h"

namespace celqor {

// dpkg's database: info/<package>.list (or <package>:<arch>.list) names each file of a package,
// one absolute path a line.
inline constexpr std::string_view kDpkgDatabase = "/var/lib/dpkg";

// Where and how the updater looks for, checks and installs a new version of the program.
struct UpdaterConfig {
  std::string endpoint;                // the static JSON manifest
  std::string pubkey;                  // minisign public key: base64 of the public-key file text
  std::string current_version;         // the running version, e.g. "1.0.0"
  std::string target;                  // the manifest's platform key, e.g. "linux-x86_64"
  std::filesystem::path install_path;  // the program file an update replaces
  // Where a launcher that starts install_path may be (the paths need not exist). A package that
  // owns the program file or one of these owns the install.
  std::vector<std::filesystem::path> launcher_paths;
  std::filesystem::path package_database{kDpkgDatabase};
  // Plain http is refused except, when this is set (test builds), to a loopback host.
  bool allow_loopback_http = false;
  uint64_t max_manifest_bytes = uint64_t{1} << 20;
  uint64_t max_payload_bytes = uint64_t{512} << 20;
};

// One release offered by the manifest for this platform.
struct UpdateRelease {
  std::string version;
  std::optional<std::string> date;  // the manifest's "pub_date"
  std::optional<std::string> body;  // the manifest's "notes"
  std::string url;
  std::string signature;  // base64 of the minisign signature file text
};

// The manifest, a JSON object:
//   {"version": "1.0.1", "notes": "...", "pub_date": "2026-12-01T09:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 .minisig text>"}}}
// "notes" and "pub_date" may be absent or null; a leading "v" of the version is dropped.
Result<UpdateRelease> parse_update_manifest(std::string_view json, std::string_view target);

// Orders two "major.minor.patch[-pre][+build]" versions by semantic-versioning precedence; nullopt
// when either is not such a version.
std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b);

// https URLs pass; http only to 127.0.0.0/8, ::1 or localhost when `allow_loopback_http`.
Status check_update_url(std::string_view url, bool allow_loopback_http);

// The manifest's platform key of this build ("linux-x86_64", "linux-aarch64", ...).
std::string current_update_target();

// A package whose list in the dpkg database at `database` names one of `files`. Paths are compared
// resolved, so a file reached through a symbolic link, or listed through a linked folder (/bin for
// /usr/bin), counts; a file that does not exist is not looked for. nullopt when no list names one
// or there is no database.
std::optional<std::string> owning_package(const std::filesystem::path& database,
                                          std::span<const std::filesystem::path> files);

// Fails with "Celqor was installed by the system's package manager (package {name}); update it
// with apt" when a package owns the program file or one of its launchers (owning_package): such an
// install is the package manager's to replace, whatever this process may write.
Status check_not_packaged(const UpdaterConfig& config);

// Fetches the manifest: the release when it is newer than the running version, nullopt otherwise.
// A packaged install (check_not_packaged) is refused before any request.
Result<std::optional<UpdateRelease>> check_for_update(const UpdaterConfig& config);

// Downloads the release, posting {"event":"Started","data":{"contentLength":N|null}}, then
// {"event":"Progress","data":{"chunkLength":N}} per chunk and {"event":"Finished"} to `events`;
// verifies the minisign signature with the configured key; only then replaces the program file
// atomically (same directory, flushed, renamed; its permission bits kept). Refuses, before
// anything is downloaded, a packaged install (check_not_packaged), a release that is not newer than
// the running version, and a program file that this process cannot replace ("Cannot install the
// update: {path} is not writable ({OS error})").
Status download_and_install(const UpdaterConfig& config, const UpdateRelease& release,
                            ProgressSink& events);

// Writes `bytes` over `target` atomically, keeping the target's permission bits. Fails with the
// text above when the target or its directory is not writable; the target is then unchanged and no
// temporary file is left.
Status replace_file_atomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);

}  // namespace celqor
