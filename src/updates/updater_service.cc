#include "updates/updater_service.h"

#include <simdjson.h>

#include <map>
#include <memory>

#include "base/guarded.h"
#include "base/json_args.h"
#include "base/json_writer.h"
#include "base/process_setup.h"
#include "config/app_config.h"

#ifndef CELQOR_UPDATER_ALLOW_LOOPBACK
#define CELQOR_UPDATER_ALLOW_LOOPBACK 0
#endif

namespace celqor {
namespace {

// Releases found by checks, under the ids handed to the page.
struct Checked {
  uint64_t last_id = 0;
  std::map<uint64_t, UpdateRelease> releases;
};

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
  config.allow_loopback_http = CELQOR_UPDATER_ALLOW_LOOPBACK != 0;
  return config;
}

void register_updater_service_commands(CommandTable& table) {
  register_updater_service_commands(table, builtin_updater_config());
}

void register_updater_service_commands(CommandTable& table, UpdaterConfig config) {
  auto shared = std::make_shared<const UpdaterConfig>(std::move(config));
  auto checked = std::make_shared<Guarded<Checked>>();

  table.add("updater_check", RunMode::kTask, [shared, checked](CallContext&) -> Answer {
    auto found = check_for_update(*shared);
    if (!found) return std::move(found).take_error();
    if (!found->has_value()) return null_answer();
    auto held = checked->lock();
    if (!held) return make_error("updater state is poisoned");
    const uint64_t id = ++(*held)->last_id;
    const std::string answer = descriptor_json(id, **found, shared->current_version);
    (*held)->releases.insert_or_assign(id, std::move(**found));
    return answer;
  });

  table.add("updater_download_and_install", RunMode::kTask,
            [shared, checked](CallContext& call) -> Answer {
              ArgReader args(call);
              const std::string update = args.json("update");
              const auto events = args.channel("onEvent");
              if (!args.ok()) return args.refusal();

              simdjson::dom::parser parser;
              uint64_t id = 0;
              if (parser.parse(simdjson::padded_string(update))["id"].get(id)) {
                return make_error(invalid_args_text("update", call.command,
                                                    "expected an update descriptor with an id"));
              }
              std::optional<UpdateRelease> release;
              {
                auto held = checked->lock();
                if (!held) return make_error("updater state is poisoned");
                auto it = (*held)->releases.find(id);
                if (it != (*held)->releases.end()) release = it->second;
              }
              if (!release) {
                return make_error("No active update available to download.");
              }
              auto installed = download_and_install(*shared, *release, *events);
              if (!installed) return std::move(installed).take_error();
              return null_answer();
            });
}

}  // namespace celqor
