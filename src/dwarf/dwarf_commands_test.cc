/*
 * Drives the registered ELF commands through a CommandTable and checks the exact JSON, bytes and
 * error texts they answer. The fixture owns the table, the DwarfState that the commands share and
 * a stub platform. A load puts an image into the state and answers a handle, which later
 * resolutions name. Each test gets a new fixture, so its handles start at 1 and count up over the
 * loads made within that test.
 */
#include "dwarf/dwarf_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "dwarf/dwarf_columns.h"
#include "dwarf/elf_analysis.h"
#include "dwarf/resolve_addresses.h"
#include "testing/elf_builder.h"

namespace celqor {
namespace {

using testing_elf::ElfBuilder;
using testing_elf::Section;

// A CallContext cannot be built without a Platform; this one refuses channels, picks no file and
// has no config directory.
class NoPlatform : public Platform {
 public:
  Result<std::shared_ptr<ProgressSink>> open_channel(std::string_view) override {
    return make_error("no channels");
  }
  Result<std::optional<std::filesystem::path>> pick_file(const FileFilter&) override {
    // An ok result around an empty optional: nothing was picked, which is not an error.
    return std::optional<std::filesystem::path>();
  }
  std::optional<std::filesystem::path> config_dir() override { return std::nullopt; }
};

class DwarfCommands : public ::testing::Test {
 protected:
  // Runs after the members below are built. The handlers keep a reference to state_, so they must
  // not be called once the fixture is gone.
  DwarfCommands() { register_dwarf_commands(table_, state_); }

  Answer call(std::string_view name, const Request& request) {
    const CommandSpec* command = table_.find(name);
    EXPECT_NE(command, nullptr);
    EXPECT_EQ(command->mode, RunMode::kTask);
    CallContext context{name, request, platform_};
    return command->handler(context);
  }
  Answer load(const std::vector<uint8_t>& bytes) {
    return call("dwarf_load_elf", Request::raw(std::string(bytes.begin(), bytes.end())));
  }
  // Sends the same address count times: resolve(1, 2) asks for handle 1 with addresses [16,16],
  // and a count of 0 sends an empty array.
  Answer resolve(uint64_t handle, size_t count, uint64_t address = 0x10) {
    std::string args = "{\"handle\":" + std::to_string(handle) + ",\"addresses\":[";
    for (size_t i = 0; i < count; ++i) {  // piece by piece: a GCC 12 -Wrestrict false positive
      if (i) args += ',';
      args += std::to_string(address);
    }
    return call("dwarf_resolve_return_addresses", Request::json(args + "]}"));
  }
  // One code section and the symbol main at 0x10 with size 4. There is no debug section, so
  // hasDwarf is false and resolved addresses have no frames.
  static std::vector<uint8_t> image() {
    return ElfBuilder()
        .section(Section{".text", 1, 6, std::vector<uint8_t>(32, 0)})
        .symbol({"main", 0x10, 4, 2, 1, 1})
        .build();
  }
  // Parses the digits after the fixed prefix; stoull stops at the comma that follows them. A
  // failed or unexpected answer gives 0, which no test here expects as a handle.
  static uint64_t handle_of(const Answer& answer) {
    EXPECT_TRUE(answer.ok()) << answer.error();
    const std::string key = "{\"handle\":";
    if (!answer.ok() || answer->json().rfind(key, 0) != 0) return 0;
    return std::stoull(answer->json().substr(key.size()));
  }

  CommandTable table_;
  DwarfState state_;
  NoPlatform platform_;
};

TEST_F(DwarfCommands, LoadAnswersTheFunctionList) {
  auto answer = load(image());
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The whole text must match, key order included: 0x10 is written in decimal and absent texts as
  // null.
  EXPECT_EQ(*answer, R"({"handle":1,"architecture":"X86_64","hasDwarf":false,"functions":[)"
                     R"({"address":16,"size":4,"name":"main","demangled":null,"source":null}]})");
}

TEST_F(DwarfCommands, LoadRefusals) {
  struct Case {
    const char* name;
    Request request;
    const char* error;
  };
  // load_elf compares with >, so these two bodies lie on either side of the limit.
  std::string at_limit(kMaxElfBytes, '\0');
  std::string over_limit(kMaxElfBytes + 1, '\0');
  const Case cases[] = {
      {"json_instead_of_raw", Request::json("{}"), "Expected raw ELF bytes in the request body."},
      {"one_byte_over_64_mib", Request::raw(over_limit), "ELF files must not exceed 64 MiB."},
      // Exactly 64 MiB passes the size check and is then refused by the reader.
      {"exactly_64_mib", Request::raw(at_limit),
       "Unsupported ELF file: not an ELF image (bad magic)"},
      {"empty_body", Request::raw(""),
       "Unsupported ELF file: file is too small to be an ELF image"},
  };
  for (const Case& c : cases) {
    auto answer = call("dwarf_load_elf", c.request);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
  // No failed load used up a handle.
  EXPECT_EQ(handle_of(load(image())), 1u);
}

// After four loads the order of use is 1, 2, 3, 4. The resolution on handle 1 makes it 2, 3, 4, 1,
// so the fifth load drops 2 and leaves 1 usable.
TEST_F(DwarfCommands, HandlesCountUpAndTheLeastRecentlyUsedIsDropped) {
  for (uint64_t expected = 1; expected <= 4; ++expected)
    EXPECT_EQ(handle_of(load(image())), expected);
  // Too many addresses fails after the lookup, which still refreshed handle 1.
  auto too_many = resolve(1, kMaxResolveAddresses + 1);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error(), "At most 4096 addresses can be resolved per request.");
  EXPECT_EQ(handle_of(load(image())), 5u);
  auto evicted = resolve(2, 1);
  ASSERT_FALSE(evicted.ok());
  EXPECT_EQ(evicted.error(), "ELF debug data is no longer loaded; reload the ELF.");
  auto kept = resolve(1, 1);
  ASSERT_TRUE(kept.ok()) << kept.error();
  // An address without debug data is still listed, with no frames, and is not an error.
  EXPECT_EQ(*kept, R"([{"address":16,"frames":[]}])");
}

TEST_F(DwarfCommands, ResolveRefusals) {
  ASSERT_EQ(handle_of(load(image())), 1u);
  struct Case {
    const char* name;
    std::string args;
    std::string error;
  };
  // More than the 4096 allowed, so together with the unknown handle 9 the request breaks two rules
  // and shows which one is reported.
  std::string five_thousand = "[";
  for (int i = 0; i < 5000; ++i) five_thousand += (i ? ",1" : "1");
  five_thousand += "]";
  const Case cases[] = {
      {"unknown_handle_before_the_limit", R"({"handle":9,"addresses":)" + five_thousand + "}",
       "ELF debug data is no longer loaded; reload the ELF."},
      {"handle_zero", R"({"handle":0,"addresses":[]})",
       "ELF debug data is no longer loaded; reload the ELF."},
      // Arguments are read before the handler looks anything up.
      {"mistyped_addresses_with_unknown_handle", R"({"handle":9,"addresses":[-1]})",
       "invalid args `addresses` for command `dwarf_resolve_return_addresses`: invalid value: "
       "integer `-1`, expected u64"},
      {"missing_handle", R"({"addresses":[]})",
       "invalid args `handle` for command `dwarf_resolve_return_addresses`: command "
       "dwarf_resolve_return_addresses missing required key handle"},
  };
  for (const Case& c : cases) {
    auto answer = call("dwarf_resolve_return_addresses", Request::json(c.args));
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
  }
  // Handle 1 is loaded, so only the negative address can be refused here. rfind with position 0
  // tests for a prefix.
  auto negative =
      call("dwarf_resolve_return_addresses", Request::json(R"({"handle":1,"addresses":[-1]})"));
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error().rfind("invalid args `addresses`", 0), 0u) << negative.error();
  // An empty address list is a valid request and answers an empty array.
  auto empty = resolve(1, 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "[]");
}

TEST_F(DwarfCommands, PoisonedStateRefusesBothCommands) {
  ASSERT_EQ(handle_of(load(image())), 1u);
  // What lock() returns is a temporary that ends with this statement, so it is not held while the
  // commands below run.
  state_.lock()->poison();
  // The second round shows that a refused command does not clear the poisoned mark. load_elf
  // reports it at the cache insertion, after the analysis, so the image sent has to be a valid
  // one.
  for (int round = 0; round < 2; ++round) {
    auto loaded = load(image());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "poisoned lock: another task failed inside");
    auto resolved = resolve(1, 1);
    ASSERT_FALSE(resolved.ok());
    EXPECT_EQ(resolved.error(), "poisoned lock: another task failed inside");
  }
}

// The columnar forms load and resolve as the JSON ones do: the same handles, the writers' bytes of
// the same function list and frames, and the same refusals.
TEST_F(DwarfCommands, ColumnarFormsAnswerTheSameValuesAndRefusals) {
  const std::vector<uint8_t> bytes = image();
  auto loaded =
      call("dwarf_load_elf_columns", Request::raw(std::string(bytes.begin(), bytes.end())));
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->is_bytes());
  const auto analysis = analyze_elf(bytes);
  ASSERT_TRUE(analysis.ok());
  // The expected bytes come from the writer that the handler itself uses, so this checks the
  // handle and the choice of form, not the column layout.
  EXPECT_EQ(loaded->bytes(), *elf_debug_info_columns(1, *analysis));
  // Both load commands take handles from the same state, so the JSON load that follows gets 2.
  EXPECT_EQ(handle_of(load(image())), 2u);

  auto resolved = call("dwarf_resolve_return_addresses_columns",
                       Request::json(R"({"handle":1,"addresses":[16,0]})"));
  ASSERT_TRUE(resolved.ok()) << resolved.error();
  EXPECT_EQ(resolved->bytes(), *resolved_addresses_columns({{16, {}}, {0, {}}}));

  std::string too_many = "[";
  // The <= makes this one address more than the limit, so the second request below fails on its
  // count and the first on its handle.
  for (size_t i = 0; i <= kMaxResolveAddresses; ++i) too_many += (i ? ",1" : "1");
  too_many += "]";
  const std::string refused[] = {R"({"handle":9,"addresses":[1]})",
                                 R"({"handle":1,"addresses":)" + too_many + "}"};
  for (const std::string& args : refused) {
    auto json = call("dwarf_resolve_return_addresses", Request::json(args));
    auto columns = call("dwarf_resolve_return_addresses_columns", Request::json(args));
    ASSERT_FALSE(json.ok());
    ASSERT_FALSE(columns.ok());
    EXPECT_EQ(columns.error(), json.error());
  }
  auto bad = call("dwarf_load_elf_columns", Request::raw(""));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Unsupported ELF file: file is too small to be an ELF image");
}

}  // namespace
}  // namespace celqor
