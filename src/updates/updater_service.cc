/*
 * Builds the updater's settings for this build and runs its two commands with them. A check stores
 * the release it found in a shared, lock-guarded table under a fresh id and answers a description
 * that carries this id. An install takes the id back, copies the stored release out of the table
 * and passes it to the downloader. An install therefore needs an earlier check on the same table,
 * and the network work of both commands runs outside the lock.
 */
#include "updates/updater_service.h"

#include <simdjson.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json_args.h"
#include "base/json_writer.h"
#include "base/process_setup.h"
#include "config/app_config.h"

#ifndef CELQOR_UPDATER_ALLOW_LOOPBACK
#define CELQOR_UPDATER_ALLOW_LOOPBACK 0
#endif
#ifndef CELQOR_UPDATER_TEST_PACKAGE_DATABASE
#define CELQOR_UPDATER_TEST_PACKAGE_DATABASE 0
#endif
#ifndef CELQOR_LAUNCHER_FROM_PROGRAM
#error "CELQOR_LAUNCHER_FROM_PROGRAM must be set by the build"
#endif

namespace celqor {
namespace {

constexpr std::string_view kPoisonedText = "updater state is poisoned";

// The release's address and signature stay out of the answer. An absent date or body becomes a
// JSON null, so the keys are the same for any release.
std::string descriptor_json(uint64_t id, const UpdateRelease& release,
                            std::string_view current_version) {
  JsonWriter out;
  out.begin_object();
  out.key("id").uint(id);
  out.key("version").string(release.version);
  out.key("currentVersion").string(current_version);
  out.key("date");
  release.date ? out.string(*release.date) : out.null();
  out.key("body");
  release.body ? out.string(*release.body) : out.null();
  out.end_object();
  return std::move(out).take();
}

}  // namespace

UpdaterConfig builtin_updater_config() {
  UpdaterConfig config;
  config.endpoint = std::string(config::kUpdateEndpoint);
  config.pubkey = std::string(config::kUpdatePublicKey);
  config.current_version = std::string(config::kVersion);
  config.target = current_update_target();
  config.install_path = running_program_path();
  // The launcher is beside the program (a build tree, a copy of both) or where the installed tree
  // keeps it.
  if (!config.install_path.empty()) {
    // With an empty program path these would turn into paths relative to the working directory,
    // hence the condition.
    const std::filesystem::path dir = config.install_path.parent_path();
    config.launcher_paths = {dir / config::kPackageName, dir / CELQOR_LAUNCHER_FROM_PROGRAM};
  }
  config.allow_loopback_http = CELQOR_UPDATER_ALLOW_LOOPBACK != 0;
#if CELQOR_UPDATER_TEST_PACKAGE_DATABASE
  // Test builds only: a fake dpkg database in place of the system's.
  if (const char* database = std::getenv("CELQOR_UPDATE_TEST_PACKAGE_DATABASE");
      database && *database) {
    config.package_database = database;
  }
#endif
  return config;
}

Answer updater_check(const UpdaterConfig& config, Guarded<CheckedReleases>& checked) {
  auto found = check_for_update(config);
  if (!found) return std::move(found).take_error();
  if (!found->has_value()) return null_answer();
  return with_lock(checked, kPoisonedText, [&](CheckedReleases& held) -> Answer {
    const uint64_t id = ++held.last_id;
    // Built before the move below, which leaves the release's strings unspecified. Earlier
    // releases keep their ids, so an older descriptor still finds its own.
    std::string answer = descriptor_json(id, **found, config.current_version);
    held.releases.insert_or_assign(id, std::move(**found));
    return answer;
  });
}

Answer updater_download_and_install(CallContext& call, const UpdaterConfig& config,
                                    Guarded<CheckedReleases>& checked) {
  ArgReader args(call);
  const std::string update = args.json("update");
  const auto events = args.channel("onEvent");
  if (!args.ok()) return args.refusal();

  simdjson::dom::parser parser;
  uint64_t id = 0;
  // A parse failure, a missing id and an id that is not an unsigned 64-bit integer (-1, "7") all
  // come out of get as a nonzero error code, so one test covers them.
  if (parser.parse(simdjson::padded_string(update))["id"].get(id)) {
    return make_error(
        invalid_args_text("update", call.command, "expected an update descriptor with an id"));
  }
  auto release = with_lock(checked, kPoisonedText,
                           [&](CheckedReleases& held) -> Result<std::optional<UpdateRelease>> {
                             auto it = held.releases.find(id);
                             if (it == held.releases.end()) return std::optional<UpdateRelease>();
                             // Copied, not moved: the download runs without the lock, and the
                             // entry stays for another try with the same id after a failure.
                             return std::optional<UpdateRelease>(it->second);
                           });
  if (!release) return std::move(release).take_error();
  // Two layers: the outer error comes from the lock, the empty optional means that the id is
  // unknown.
  if (!release->has_value()) return make_error("No active update available to download.");
  auto installed = download_and_install(config, **release, *events);
  if (!installed) return std::move(installed).take_error();
  return null_answer();
}

}  // namespace celqor
