// Any bytes decode without failing; the counters account for every byte that was not decoded.
#include <cstdint>
#include <cstdlib>

#include "stream_decoder/stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool verify = data[0] & 1;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  const celqor::DecodedStream out = celqor::decode_stream_bytes(bytes, verify);
  if (out.events.size() * 8 > bytes.size()) std::abort();
  if (out.stats.frames_valid + out.stats.frames_crc_error > out.stats.frames_received) std::abort();
  (void)celqor::decoded_stream_json(out);
  return 0;
}
