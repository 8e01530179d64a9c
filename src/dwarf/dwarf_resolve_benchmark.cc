// Repeated dwarf_resolve_return_addresses requests against one loaded image, the way the page asks
// while it symbolises stacks: the image is loaded once through dwarf_load_elf, then every iteration
// is one request through the command handler (lookup, DWARF lookups, JSON answer). The images are
// the compiled fixtures of the dwarf tests (built here when missing).
//   Resolve/<image>/<n>: a request of n return addresses inside the image's functions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "dwarf/dwarf_commands.h"
#include "dwarf/elf_analysis.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

const std::string kFixtures = CELQOR_ELF_FIXTURES;

// The fixture's bytes; empty when it cannot be built or read.
std::vector<uint8_t> read_fixture(const std::string& name) {
  static std::once_flag built;
  std::call_once(built, [] {
    const std::string command =
        "'" CELQOR_ELF_FIXTURE_SCRIPT "' '" CELQOR_ELF_FIXTURE_SOURCES "' '" + kFixtures + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "building the fixtures failed\n");
  });
  std::ifstream in(kFixtures + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// n return addresses (a few bytes into the functions, cycling through them) as request arguments.
std::string resolve_args(uint64_t handle, const ElfAnalysis& analysis, size_t n) {
  std::string args = "{\"handle\":" + std::to_string(handle) + ",\"addresses\":[";
  for (size_t i = 0; i < n; ++i) {
    const ElfFunction& f = analysis.functions[i % analysis.functions.size()];
    if (i) args += ',';
    args += std::to_string(f.address + std::min<uint64_t>(f.size / 2, 4 + i / 8));
  }
  return args + "]}";
}

void BM_Resolve(benchmark::State& state, const char* image) {
  const std::vector<uint8_t> bytes = read_fixture(image);
  auto analysis = analyze_elf(bytes);
  if (bytes.empty() || !analysis || analysis->functions.empty()) {
    state.SkipWithError("fixture missing or without functions");
    return;
  }
  CommandTable table;
  DwarfState dwarf;
  register_dwarf_commands(table, dwarf);
  TestPlatform platform;
  const Request load = Request::raw(std::string(bytes.begin(), bytes.end()));
  CallContext load_call{"dwarf_load_elf", load, platform};
  if (!table.find("dwarf_load_elf")->handler(load_call)) {
    state.SkipWithError("dwarf_load_elf failed");
    return;
  }
  const Request request =
      Request::json(resolve_args(1, *analysis, static_cast<size_t>(state.range(0))));
  const CommandHandler& resolve = table.find("dwarf_resolve_return_addresses")->handler;
  for (auto _ : state) {
    CallContext call{"dwarf_resolve_return_addresses", request, platform};
    Answer answer = resolve(call);
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK_CAPTURE(BM_Resolve, c_gcc, "c_gcc")->Arg(1)->Arg(64);
BENCHMARK_CAPTURE(BM_Resolve, cpp_clang, "cpp_clang")->Arg(1)->Arg(64);
BENCHMARK_CAPTURE(BM_Resolve, cpp_gcc_types, "cpp_gcc_types")->Arg(1)->Arg(64);
BENCHMARK_CAPTURE(BM_Resolve, c_gcc_zstd, "c_gcc.zstd")->Arg(1)->Arg(64);
BENCHMARK_CAPTURE(BM_Resolve, thumb, "thumb")->Arg(64);

}  // namespace
}  // namespace celqor
