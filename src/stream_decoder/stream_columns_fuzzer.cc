// Any bytes decode into a columnar answer that reads back, column by column, as the decoded stream.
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
  const auto ticks = celqor::testing::column_values<double>(view->columns.at("timestampTicks"));
  if (types.size() != out.events.size() || ticks.size() != out.events.size()) std::abort();
  for (size_t i = 0; i < types.size(); ++i) {
    if (types[i] != out.events[i].event_type) std::abort();
    if (ticks[i] != static_cast<double>(out.events[i].timestamp_ticks)) std::abort();
  }
  return 0;
}
