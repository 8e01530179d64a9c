// Any bytes decode into a columnar answer that reads back, column by column, as the decoded stream,
// its running timestamps added up from the columns.
#include <cstdint>
#include <cstdlib>

#include "stream_decoder/stream_decoder.h"
#include "testing/columns_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const celqor::DecodedStream out =
      celqor::decode_stream_bytes(std::span<const uint8_t>(data + 1, size - 1), data[0] & 1);
  auto answer = celqor::decoded_stream_columns(out);
  if (!answer) std::abort();
  auto view = celqor::testing::read_columns(*answer);
  if (!view || view->schema != "STRM") std::abort();
  const auto types = celqor::testing::column_values<uint8_t>(view->columns.at("eventType"));
  const auto deltas = celqor::testing::column_values<uint16_t>(view->columns.at("deltaTicks"));
  const auto payloads = celqor::testing::column_values<uint32_t>(view->columns.at("payload"));
  const size_t n = out.events.size();
  if (types.size() != n || deltas.size() != n || payloads.size() != n) std::abort();
  uint64_t running = 0;
  for (size_t i = 0; i < n; ++i) {
    if (types[i] != out.events[i].event_type) std::abort();
    running += types[i] == celqor::kEventEpoch ? payloads[i] : deltas[i];
    if (running != out.events[i].timestamp_ticks) std::abort();
  }
  return 0;
}
