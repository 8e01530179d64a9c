// The page's typed command map (ui/src/bridge/commands.ts) held against the window's command table:
// every command the page calls is registered, and every registered command is either the page's or
// one of the few that only scripts and tests call, through celqor-ipc.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/command.h"
#include "lib/app_state.h"
#include "lib/command_table.h"
#include "shell/service_commands.h"
#include "testing/golden_files.h"
#include "updates/updater_service.h"

namespace celqor::shell {
namespace {

using Names = std::set<std::string>;

// The back end's commands that the page never calls: scripts and tests reach them through
// celqor-ipc (the JSON forms of a snapshot's decoding, the stream's, an ELF's functions and its
// caller lines, and raw target calls).
const Names kScriptOnly = {"parse_dump_bytes", "parse_stream_bytes", "dwarf_load_elf",
                           "dwarf_resolve_return_addresses", "target_rpc_call"};

// The keys of the page's table `const kCommands = {` ... `};`: each entry starts on a line of its
// own, two spaces in, as `name: command<`.
Names page_command_names(const std::string& source) {
  static const std::regex kEntry("^  ([a-z][a-z0-9_]*): command<");
  Names names;
  std::istringstream lines(source);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (!inside) {
      inside = line.rfind("const kCommands = {", 0) == 0;
    } else if (line.rfind("};", 0) == 0) {
      break;
    } else if (std::smatch match; std::regex_search(line, match, kEntry)) {
      names.insert(match[1]);
    }
  }
  return names;
}

// The window's table as the program builds it: the back end's commands with the updater service's,
// and the shell's services (the test hook's are added only under the hook).
Names window_command_names() {
  AppState state(builtin_updater_config());
  CommandTable table = build_command_table(state);
  register_service_commands(table, {"celqor"});
  const auto names = table.names();
  return {names.begin(), names.end()};
}

Names page_names() { return page_command_names(testing::read_whole_file(CELQOR_PAGE_COMMANDS)); }

struct ReadCase {
  const char* name;
  const char* source;
  Names expected;
};

class PageCommandsReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PageCommandsReader, FindsTheTablesKeys) {
  EXPECT_EQ(page_command_names(GetParam().source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PageCommandsReader,
    ::testing::Values(ReadCase{"EntriesCommentsAndWrappedTypes",
                               "const kOther = {\n  before: command<A, B>(c),\n};\n"
                               "const kCommands = {\n"
                               "  /** A comment. */\n"
                               "  tcp_connect: command<{ endpoint: string }, null>(isNull),\n"
                               "  updates_verify_offline_bundle: command<\n"
                               "    { installerPath: string; nested: command<X, Y> },\n"
                               "    OfflineBundleValidation\n"
                               "  >(hasKeys(\"valid\")),\n"
                               "};\n"
                               "  after: command<A, B>(c),\n",
                               {"tcp_connect", "updates_verify_offline_bundle"}},
                      ReadCase{"NoTable", "export type Commands = {};\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageCommands, EveryCommandThePageCallsIsRegistered) {
  const Names page = page_names();
  ASSERT_FALSE(page.empty()) << "no command found in " << CELQOR_PAGE_COMMANDS;
  const Names window = window_command_names();
  for (const std::string& name : page) {
    EXPECT_TRUE(window.count(name))
        << "the page calls " << name << ", which the window does not register";
  }
}

TEST(PageCommands, EveryRegisteredCommandIsThePagesOrAScriptsOwn) {
  const Names page = page_names();
  const Names window = window_command_names();
  for (const std::string& name : window) {
    EXPECT_TRUE(page.count(name) || kScriptOnly.count(name))
        << name
        << " is registered, but neither the page's command map nor the scripts' list names it";
  }
  for (const std::string& name : kScriptOnly) {
    EXPECT_TRUE(window.count(name)) << name << " is listed for scripts but not registered";
    EXPECT_FALSE(page.count(name)) << name << " is listed for scripts but the page calls it too";
  }
}

}  // namespace
}  // namespace celqor::shell
