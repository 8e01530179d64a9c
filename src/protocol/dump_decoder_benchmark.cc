// A 65,535-record version 5 dump (the format's maximum, about 3 MiB):
// - parse_binary_dump beside memcpy of the same bytes (target: at least 1/10 of memcpy's speed);
// - parsed_dump_json of the decoded dump (target: at least 1/4 of the decode speed);
// - parse_dump_bytes through the dispatcher, JSON in and JSON out, beside reading the request's
//   `bytes` argument alone (target: under 3x that time).
// Throughput is counted in dump bytes throughout, so the figures compare directly.
//
// Each call allocates and first touches tens of MiB (the padded request, the parser's index, the
// answer), so the benchmark starts the way the app and the harness start (setup_process), with the
// same allocator settings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "base/json_args.h"
#include "base/json_writer.h"
#include "base/process_setup.h"
#include "dispatch/dispatcher.h"
#include "protocol/dump_decoder.h"
#include "protocol/protocol_commands.h"
#include "testing/bytes.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

constexpr size_t kRecords = 65535;

using testing::put_int;

const std::vector<uint8_t>& max_dump() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out = {'P', 'R', 'O', 'F'};
    put_int(out, 5, 2);
    put_int(out, kRecords, 2);
    put_int(out, 168'000'000, 4);
    out.resize(32, 0);
    std::mt19937 rng(5);
    for (size_t i = 0; i < kRecords; ++i) {
      const uint32_t min = 10 + rng() % 5000;
      const uint32_t max = min + rng() % 200000;
      const uint32_t calls = 1 + rng() % 100000;
      put_int(out, 0x08000000 + 4 * i, 4);
      put_int(out, i % 7 == 0 ? 0 : 0x08000000 + rng() % 0x100000, 4);
      put_int(out, calls, 4);
      put_int(out, 0, 4);
      put_int(out, uint64_t(calls) * (min + (max - min) / 3), 8);
      put_int(out, min, 4);
      put_int(out, max, 4);
      for (int b = 0; b < 8; ++b) put_int(out, rng() % 4 == 0 ? 0 : rng() % 3000, 2);
    }
    put_int(out, crc32(out), 4);
    return out;
  }();
  return bytes;
}

const std::string& request_json() {
  static const std::string text = [] {
    JsonWriter json;
    json.begin_object().key("bytes").bytes(max_dump()).key("salvage").boolean(false).end_object();
    return std::move(json).take();
  }();
  return text;
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(max_dump().size()));
}

void BM_Memcpy(benchmark::State& state) {
  const auto& in = max_dump();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  set_bytes(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_ParseBinaryDump(benchmark::State& state) {
  const auto& in = max_dump();
  for (auto _ : state) {
    Result<ParsedDump> dump = parse_binary_dump(in, false);
    if (!dump.ok()) state.SkipWithError(dump.error().c_str());
    benchmark::DoNotOptimize(dump->records.data());
  }
  set_bytes(state);
}
BENCHMARK(BM_ParseBinaryDump)->Unit(benchmark::kMicrosecond);

void BM_WriteParsedDumpJson(benchmark::State& state) {
  const ParsedDump dump = *parse_binary_dump(max_dump(), false);
  for (auto _ : state) {
    std::string json = parsed_dump_json(dump);
    benchmark::DoNotOptimize(json.data());
  }
  set_bytes(state);
}
BENCHMARK(BM_WriteParsedDumpJson)->Unit(benchmark::kMicrosecond);

// What every command taking this dump pays anyway: extracting its arguments from the request.
void BM_ReadBytesArgument(benchmark::State& state) {
  TestPlatform platform;
  const Request request = Request::json(request_json());
  for (auto _ : state) {
    CallContext call{"parse_dump_bytes", request, platform};
    ArgReader args(call);
    std::vector<uint8_t> bytes = args.bytes("bytes");
    if (!args.ok()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(bytes.data());
  }
  set_bytes(state);
}
BENCHMARK(BM_ReadBytesArgument)->Unit(benchmark::kMicrosecond);

void BM_DispatchParseDumpBytes(benchmark::State& state) {
  CommandTable table;
  register_protocol_commands(table);
  WorkerPool pool;
  auto platform = std::make_shared<TestPlatform>();
  for (auto _ : state) {
    // The request text is copied outside the timed region, as a transport hands it over.
    state.PauseTiming();
    Call call{"parse_dump_bytes", Request::json(request_json()), platform};
    state.ResumeTiming();
    // The command runs on the worker pool: wait for its answer.
    std::promise<size_t> answered;
    command_dispatcher(table, pool, std::move(call), [&](Answer answer) {
      answered.set_value(answer.ok() ? std::move(*answer).json().size() : 0);
    });
    const size_t answer_size = answered.get_future().get();
    if (answer_size == 0) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(answer_size);
  }
  set_bytes(state);
}
BENCHMARK(BM_DispatchParseDumpBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace celqor

int main(int argc, char** argv) {
  celqor::setup_process(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
