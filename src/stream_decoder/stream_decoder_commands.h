#pragma once

#include "base/command.h"

namespace celqor {

// Adds the stream decoder's commands to the table. Both take {"bytes": [...], "verifyCrc": bool}
// and decode with decode_stream_bytes:
//   parse_stream_bytes    answers the decoded stream as JSON ({"events": [...], "stats": {...}}),
//                         for every caller that asks for it (the harness prints it);
//   parse_stream_columns  answers the same decoding as bytes, the page's columnar form
//                         (decoded_stream_columns: schema "STRM", layout in base/columns.h), which
//                         the page reads without parsing text.
void register_stream_decoder_commands(CommandTable& table);

}  // namespace celqor
