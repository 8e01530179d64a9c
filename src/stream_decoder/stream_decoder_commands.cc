#include "stream_decoder/stream_decoder_commands.h"

#include "base/json_args.h"
#include "stream_decoder/stream_decoder.h"

namespace celqor {

// Runs on the worker pool: a stream file can hold millions of events, and decoding it on the main
// thread would freeze the window while the page only awaits the answer.
void register_stream_decoder_commands(CommandTable& table) {
  table.add("parse_stream_bytes", RunMode::kTask, [](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::vector<uint8_t> bytes = args.bytes("bytes");
    const bool verify_crc = args.boolean("verifyCrc");
    if (!args.ok()) return args.refusal();
    return decoded_stream_json(decode_stream_bytes(bytes, verify_crc));
  });
  // The same decoding, answered as the page's columnar form (bytes, no JSON text to write or
  // parse).
  table.add("parse_stream_columns", RunMode::kTask, [](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::vector<uint8_t> bytes = args.bytes("bytes");
    const bool verify_crc = args.boolean("verifyCrc");
    if (!args.ok()) return args.refusal();
    auto columns = decoded_stream_columns(decode_stream_bytes(bytes, verify_crc));
    if (!columns) return std::move(columns).take_error();
    return Payload::byte_array(std::move(*columns));
  });
  // One piece of a stream sent in consecutive pieces (decode_stream_piece): `sequenceSeen` and
  // `sequence` carry the previous piece's last accepted sequence number, `last` marks the final
  // piece. Answered in the columnar form of a piece: where its events are and what it counted, not
  // the events themselves, which the page already holds.
  table.add("parse_stream_piece", RunMode::kTask, [](CallContext& call) -> Answer {
    ArgReader args(call);
    const std::vector<uint8_t> bytes = args.bytes("bytes");
    const bool verify_crc = args.boolean("verifyCrc");
    StreamScanState state;
    state.have_sequence = args.boolean("sequenceSeen");
    state.previous_sequence = args.u16("sequence");
    const bool last = args.boolean("last");
    if (!args.ok()) return args.refusal();
    if (bytes.size() > UINT32_MAX) return Error{"A stream piece must be shorter than 4 GiB"};
    auto columns = stream_piece_columns(decode_stream_piece(bytes, verify_crc, state, last));
    if (!columns) return std::move(columns).take_error();
    return Payload::byte_array(std::move(*columns));
  });
}

}  // namespace celqor
