#pragma once

#include <cstdint>
#include <span>

#include "base/command.h"
#include "base/result.h"

namespace celqor {

// The envelope: a request body that carries byte-buffer arguments as bytes beside the JSON object
// of the other arguments.
//   u32 LE n, then n bytes: the JSON object of every argument that is not a byte buffer;
//   then, until the end, per byte-buffer argument: u32 LE k, k bytes of its key (UTF-8),
//   u32 LE m, m bytes of its value.
// The command receives the same arguments as if each buffer were a member of the object whose value
// is the array of its bytes.

// The request an envelope stands for: a JSON request whose parts are the byte buffers, in envelope
// order. Fails with "malformed IPC request envelope" when a length runs past the end or the JSON is
// not an object.
Result<Request> decode_envelope(std::span<const uint8_t> body);

}  // namespace celqor
