// decode_stream_bytes over 64 MiB of framed events beside memcpy of the same buffer (target: at
// least 1/10 of memcpy's speed), and writing the DecodedStream answer (target: at least 1/4 of the
// decode speed).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/crc32.h"
#include "stream_decoder/stream_decoder.h"
#include "testing/bytes.h"

namespace celqor {
namespace {

constexpr size_t kSize = 64 * 1024 * 1024;
constexpr size_t kEventsPerFrame = 64;

const std::vector<uint8_t>& framed_events() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    out.reserve(kSize);
    std::mt19937 rng(11);
    uint16_t seq = 0;
    const size_t frame_size = 12 + kEventsPerFrame * 8;
    while (out.size() + frame_size <= kSize) {
      std::vector<uint8_t> body(kEventsPerFrame * 8);
      for (size_t e = 0; e < kEventsPerFrame; ++e) {
        const uint32_t r = rng();
        body[e * 8] = static_cast<uint8_t>(1 + r % 14);
        body[e * 8 + 1] = static_cast<uint8_t>(r >> 8);
        body[e * 8 + 2] = static_cast<uint8_t>(r >> 16);
        body[e * 8 + 3] = 0;
        body[e * 8 + 4] = static_cast<uint8_t>(r >> 24);
      }
      const uint32_t crc = crc32(body);
      const testing::Bytes header =
          testing::ByteWriter().text("STFR").u16(seq).u16(kEventsPerFrame).u32(crc).bytes;
      out.insert(out.end(), header.begin(), header.end());
      out.insert(out.end(), body.begin(), body.end());
      ++seq;
    }
    out.resize(kSize, 0);  // padding units
    return out;
  }();
  return bytes;
}

void BM_Memcpy(benchmark::State& state) {
  const auto& in = framed_events();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_DecodeStream(benchmark::State& state) {
  const auto& in = framed_events();
  for (auto _ : state) {
    DecodedStream out = decode_stream_bytes(in, state.range(0) != 0);
    benchmark::DoNotOptimize(out.events.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_DecodeStream)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same work into reused storage: what the decoder costs once the first touch of fresh pages
// (expensive on virtual machines) is taken out.
void BM_DecodeStreamWarm(benchmark::State& state) {
  const auto& in = framed_events();
  DecodedStream out;
  for (auto _ : state) {
    decode_stream_bytes(in, state.range(0) != 0, out);
    benchmark::DoNotOptimize(out.events.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_DecodeStreamWarm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WriteDecodedStreamWarm(benchmark::State& state) {
  const DecodedStream decoded = decode_stream_bytes(framed_events(), true);
  std::string json;
  for (auto _ : state) {
    json.clear();
    append_decoded_stream_json(decoded, json);
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_WriteDecodedStreamWarm)->Unit(benchmark::kMillisecond);

// Throughput is counted in input bytes so that it compares directly with the decode.
void BM_WriteDecodedStream(benchmark::State& state) {
  const DecodedStream decoded = decode_stream_bytes(framed_events(), true);
  for (auto _ : state) {
    std::string json = decoded_stream_json(decoded);
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_WriteDecodedStream)->Unit(benchmark::kMillisecond);

// Crafted input: "STFR" over and over (4.8 MB), a frame header every 4 bytes, each declaring 0x5246
// events under a wrong CRC. Every header's body overlaps all the bodies checked before it.
void BM_DecodeBackToBackRejectedHeaders(benchmark::State& state) {
  std::vector<uint8_t> in;
  for (int i = 0; i < 1'200'000; ++i) in.insert(in.end(), {'S', 'T', 'F', 'R'});
  for (auto _ : state) {
    DecodedStream out = decode_stream_bytes(in, true);
    benchmark::DoNotOptimize(out.events.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_DecodeBackToBackRejectedHeaders)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace celqor
