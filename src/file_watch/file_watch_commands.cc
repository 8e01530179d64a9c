/*
 * Lets the user pick a file, then reads or forgets it by a numeric id, so that later commands
 * carry no path. select_watch_file files the chosen path in the shared WatchTable, read_watch_file
 * looks it up there, and release_watch_file removes it. The table is used under the state's lock,
 * which is not held during the dialog or the file read.
 */
#include "file_watch/file_watch_commands.h"

#include <string>
#include <utility>

#include "base/json_args.h"
#include "file_watch/watched_file.h"

namespace celqor {

Answer select_watch_file(Platform& platform, FileWatchState& state, std::string_view kind) {
  // An unknown kind is refused before a dialog opens.
  const auto extensions = watch_kind_extensions(kind);
  if (!extensions) return make_error(std::string(kUnsupportedKindText));

  FileFilter filter{"Profiler file", {}};
  for (std::string_view extension : *extensions) filter.extensions.emplace_back(extension);
  // Runs on a worker (a "task" command); the platform's dialog blocks it until the user answers.
  auto picked = platform.pick_file(filter);
  if (!picked) return std::move(picked).take_error();
  // Success without a path means the user cancelled, which is no error.
  if (!picked->has_value()) return null_answer();
  const std::filesystem::path path = std::move(**picked);

  // The dialog's filter does not bind a name the user typed.
  if (!has_accepted_extension(path, *extensions)) {
    return make_error(std::string(kUnsupportedExtensionText));
  }
  return with_lock(state, kPoisonedLockText, [&](WatchTable& table) -> Answer {
    // Raised under the same lock that files the path, so two selections ending together get
    // different ids.
    const uint64_t id = ++table.last_id;
    table.paths.emplace(id, path);
    return selected_file_json(id, path);
  });
}

Answer read_watch_file(FileWatchState& state, uint64_t id,
                       const std::optional<std::string>& previous_revision) {
  auto path =
      with_lock(state, kPoisonedLockText, [&](WatchTable& table) -> Result<std::filesystem::path> {
        auto found = table.paths.find(id);
        if (found == table.paths.end()) return make_error(std::string(kSelectionInactiveText));
        // Returns a copy, so a release during the read cannot take the path away.
        return found->second;
      });
  if (!path) return std::move(path).take_error();
  // The table is unlocked while the file is read: reads and releases never wait on one another.
  auto content = read_content(*path, previous_revision);
  if (!content) return std::move(content).take_error();
  // No content here means the file still has the revision the caller named.
  if (!content->has_value()) return null_answer();
  return file_content_json(**content);
}

Answer release_watch_file(FileWatchState& state, uint64_t id) {
  return with_lock(state, kPoisonedLockText, [&](WatchTable& table) -> Answer {
    table.paths.erase(id);
    return null_answer();
  });
}

// The handlers keep a reference to state, so it must outlive the table's use of them.
void register_file_watch_commands(CommandTable& table, FileWatchState& state) {
  table.add("select_watch_file", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::string kind = args.string("kind");
    // Checked after the arguments are read and before any is used.
    if (!args.ok()) return args.refusal();
    return select_watch_file(call.platform, state, kind);
  });
  table.add("read_watch_file", RunMode::kTask, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const uint64_t id = args.u64("id");
    const std::optional<std::string> previous = args.optional_string("previousRevision");
    if (!args.ok()) return args.refusal();
    return read_watch_file(state, id, previous);
  });
  table.add("release_watch_file", RunMode::kMain, [&state](CallContext& call) -> Answer {
    ArgReader args(call);
    const uint64_t id = args.u64("id");
    if (!args.ok()) return args.refusal();
    return release_watch_file(state, id);
  });
}

}  // namespace celqor
