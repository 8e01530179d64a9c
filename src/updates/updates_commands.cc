/*
 * Registers the update commands in a table the caller supplies. Policy and offline-bundle handlers
 * capture nothing and work from the call alone, while the updater handlers share the settings and
 * found releases held in the state. Failures go back as the handler's answer.
 */
#include "updates/updates_commands.h"

#include "base/json_args.h"
#include "updates/offline_bundle.h"
#include "updates/update_policy.h"
#include "updates/updater_service.h"

#ifndef CELQOR_OFFLINE_BUNDLE_PUBKEY
#error "CELQOR_OFFLINE_BUNDLE_PUBKEY must be set by the build"
#endif

namespace celqor {

std::string_view builtin_offline_bundle_key() { return CELQOR_OFFLINE_BUNDLE_PUBKEY; }

void register_updates_commands(CommandTable& table, UpdatesState& state) {
  table.add("updates_get_policy", RunMode::kMain, [](CallContext& call) -> Answer {
    const auto file = policy_file_path(call.platform.config_dir());
    return update_policy_json(resolve_policy(file, read_policy_overrides()));
  });
  table.add("updates_set_policy", RunMode::kMain, [](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string policy_json = args.json("policy");
    // One check covers the reads above it, so it must come before their values are used.
    if (!args.ok()) return args.refusal();
    auto policy = parse_update_policy(policy_json);
    // Returning here keeps a policy that fails to parse from reaching set_policy.
    if (!policy) return make_error(invalid_args_text("policy", call.command, policy.error()));
    const auto file = policy_file_path(call.platform.config_dir());
    auto stored = set_policy(file, *policy, read_policy_overrides());
    if (!stored) return std::move(stored).take_error();
    // Answers with what set_policy returned, not with the policy the page sent.
    return update_policy_json(*stored);
  });
  table.add("updates_verify_offline_bundle", RunMode::kTask, [](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string installer_path = args.string("installerPath");
    const std::string sig_path = args.string("sigPath");
    const std::optional<std::string> key = args.optional_string("expectedPubkeyStr");
    if (!args.ok()) return args.refusal();
    auto validation =
        verify_offline_bundle(installer_path, sig_path, key, builtin_offline_bundle_key());
    if (!validation) return std::move(validation).take_error();
    return offline_bundle_validation_json(*validation);
  });

  // Commands added below this line exist only in hosts with updater settings.
  if (!state.updater) return;
  // The handlers keep references into `state`, so it must outlive every call made through the
  // table.
  const UpdaterConfig& config = *state.updater;
  Guarded<CheckedReleases>& checked = state.checked;
  table.add("updater_check", RunMode::kTask,
            [&config, &checked](CallContext&) { return updater_check(config, checked); });
  table.add("updater_download_and_install", RunMode::kTask, [&config, &checked](CallContext& call) {
    return updater_download_and_install(call, config, checked);
  });
}

}  // namespace celqor
