// Cost of one poll of a large watched file once it is in memory: the content revision, and the
// JSON text of a changed file (the array of numbers the page receives).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "file_watch/watched_file.h"
#include "testing/scratch_dir.h"

namespace celqor {
namespace {

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  return bytes;
}

void BM_ContentRevision(benchmark::State& state) {
  const auto bytes = pattern(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(content_revision(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ContentRevision)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_FileContentJson(benchmark::State& state) {
  FileContent content{"0000000000000000", pattern(static_cast<size_t>(state.range(0)))};
  for (auto _ : state) benchmark::DoNotOptimize(file_content_json(content));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FileContentJson)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

// One whole poll of an unchanged file: read (from the page cache), hash, compare.
void BM_ReadContentUnchanged(benchmark::State& state) {
  const auto bytes = pattern(static_cast<size_t>(state.range(0)));
  const testing::ScratchDir scratch("celqor_bench");
  const std::filesystem::path name = scratch.write(
      "content.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const std::optional<std::string> revision = content_revision(bytes);
  for (auto _ : state) {
    auto content = read_content(name, revision);
    if (!content.ok() || content->has_value()) state.SkipWithError("expected unchanged content");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadContentUnchanged)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace celqor
