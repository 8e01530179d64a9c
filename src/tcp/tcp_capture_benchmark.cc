// Capture of a maximum-size PROF-BIN packet (3,145,812 bytes) from the fake target over loopback:
// the exchange alone, the whole tcp_capture command (answer JSON included), and a plain socket read
// of the same reply as the baseline. "ms_after_last_byte" is the time from the target's last write
// to the end of the capture (the exchange stops at the complete packet, not at the deadline).
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <array>

#include "fake_target/fake_target.h"
#include "tcp/tcp_commands.h"
#include "tcp/tcp_link.h"
#include "testing/test_platform.h"

namespace celqor {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<fake::FakeTarget> max_packet_target() {
  fake::Behaviour b;
  b.dump.bytes = fake::build_prof_packet(5, 65535, true);
  return fake::FakeTarget::start_tcp(std::move(b));
}

class NullSink : public ProgressSink {
 public:
  void post(std::string) override {}
};

void BM_TcpCaptureExchange(benchmark::State& state) {
  auto target = max_packet_target();
  Result<TcpStream> stream = connect_stream(target->endpoint());
  if (!stream) return state.SkipWithError(stream.error().c_str());
  NullSink sink;
  double after_last_ms = 0;
  for (auto _ : state) {
    Result<std::vector<uint8_t>> reply = exchange_stream(*stream, "prof-dump", 5000, true, &sink);
    const Clock::time_point end = Clock::now();
    if (!reply || reply->size() != 3'145'812u) return state.SkipWithError("capture failed");
    after_last_ms +=
        std::chrono::duration<double, std::milli>(end - target->last_dump_sent()).count();
  }
  state.counters["ms_after_last_byte"] =
      benchmark::Counter(after_last_ms / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3'145'812);
}
BENCHMARK(BM_TcpCaptureExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TcpCaptureCommand(benchmark::State& state) {
  auto target = max_packet_target();
  TcpState tcp;
  CommandTable table;
  register_tcp_commands(table, tcp);
  TestPlatform platform;
  auto run = [&](std::string_view name, std::string args) {
    const Request request = Request::json(std::move(args));
    CallContext call{name, request, platform};
    return table.find(name)->handler(call);
  };
  if (Answer a = run("tcp_connect", R"({"endpoint":")" + target->endpoint() + R"("})"); !a) {
    return state.SkipWithError(a.error().c_str());
  }
  for (auto _ : state) {
    Answer a = run("tcp_capture", R"({"timeoutMs":5000,"progress":{"$channel":1}})");
    if (!a) return state.SkipWithError(a.error().c_str());
    benchmark::DoNotOptimize(a->bytes().data());
    platform.sinks.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3'145'812);
}
BENCHMARK(BM_TcpCaptureCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same request and reply with nothing but send and recv on a blocking socket.
void BM_PlainSocketRead(benchmark::State& state) {
  auto target = max_packet_target();
  Result<TcpStream> stream = connect_stream(target->endpoint());
  if (!stream) return state.SkipWithError(stream.error().c_str());
  std::array<uint8_t, 8192> chunk;
  std::vector<uint8_t> reply;
  for (auto _ : state) {
    reply.clear();
    send(stream->fd(), "prof-dump\r\n", 11, MSG_NOSIGNAL);
    while (reply.size() < 3'145'812u) {
      const ssize_t n = recv(stream->fd(), chunk.data(), chunk.size(), 0);
      if (n <= 0) continue;
      reply.insert(reply.end(), chunk.begin(), chunk.begin() + n);
    }
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3'145'812);
}
BENCHMARK(BM_PlainSocketRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace celqor
