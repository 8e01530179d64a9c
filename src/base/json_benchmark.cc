// Reading a 4 MiB `bytes` argument and writing a 4 MiB byte-buffer answer, each beside a plain
// std::from_chars / std::to_chars loop over the same data (the yardsticks of the targets: at most
// 3x each).
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "base/json_args.h"
#include "base/json_writer.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

constexpr size_t kSize = 4 * 1024 * 1024;

// Filled once on the first call from a fixed seed, so each benchmark and each run works on the
// same bytes. Callers fetch it before their timed loop, which keeps the generation out of the
// measurement.
const std::vector<uint8_t>& random_bytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out(kSize);
    std::mt19937 rng(7);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
  }();
  return bytes;
}

// The body has the form {"bytes":[12,255,0]} and is built once with JsonWriter; both read
// benchmarks parse this same string.
const std::string& bytes_request() {
  static const std::string body = [] {
    JsonWriter w;
    w.begin_object().key("bytes").bytes(random_bytes()).end_object();
    return std::move(w).take();
  }();
  return body;
}

void BM_ReadBytesArgument(benchmark::State& state) {
  TestPlatform platform;
  const Request request = Request::json(bytes_request());
  for (auto _ : state) {
    CallContext call{"parse_dump_bytes", request, platform};
    ArgReader args(call);
    auto bytes = args.bytes("bytes");
    // The element count is checked too, so that a read that stops early shows up as an error and
    // not as a good time.
    if (!args.ok() || bytes.size() != kSize) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes.data());
  }
  // Throughput counts decoded bytes, not JSON characters, so the figures of the four benchmarks
  // compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_ReadBytesArgument)->Unit(benchmark::kMillisecond);

void BM_FromCharsLoop(benchmark::State& state) {
  const std::string& body = bytes_request();
  for (auto _ : state) {
    std::vector<uint8_t> out;
    const char* p = body.data() + body.find('[') + 1;
    const char* end = body.data() + body.size();
    while (p < end && *p != ']') {
      unsigned value = 0;
      auto [next, ec] = std::from_chars(p, end, value);
      (void)ec;
      out.push_back(static_cast<uint8_t>(value));
      p = next + 1;  // the comma
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_FromCharsLoop)->Unit(benchmark::kMillisecond);

void BM_WriteBytesAnswer(benchmark::State& state) {
  const auto& bytes = random_bytes();
  for (auto _ : state) {
    JsonWriter w;
    w.bytes(bytes);
    benchmark::DoNotOptimize(w.str().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_WriteBytesAnswer)->Unit(benchmark::kMillisecond);

void BM_ToCharsLoop(benchmark::State& state) {
  const auto& bytes = random_bytes();
  for (auto _ : state) {
    std::string out;
    // An element takes at most four characters ("255,"), so this reservation covers the whole text
    // and the loop never reallocates.
    out.reserve(bytes.size() * 4 + 2);
    out.push_back('[');
    char buf[4];
    for (uint8_t b : bytes) {
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, b);
      (void)ec;
      out.append(buf, end);
      out.push_back(',');
    }
    // Each element left a comma behind, so the last comma becomes the bracket: "[1,2," turns into
    // "[1,2]". This needs at least one element, or it would overwrite the opening bracket.
    out.back() = ']';
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_ToCharsLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace celqor
