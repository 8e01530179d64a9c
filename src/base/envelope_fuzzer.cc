// Arbitrary request bodies in the envelope form are either decoded or refused with a text; what
// decodes is read like any request. Nothing crashes or reads out of bounds.
#include <cstdint>
#include <span>

#include "base/envelope.h"
#include "base/json_args.h"
#include "testing/test_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto request = celqor::decode_envelope(std::span<const uint8_t>(data, size));
  if (!request) return 0;
  celqor::TestPlatform platform;
  celqor::CallContext call{"fuzz", *request, platform};
  celqor::ArgReader args(call);
  (void)args.bytes("bytes");
  (void)args.boolean("verifyCrc");
  (void)args.u64_array("addresses");
  (void)args.optional_json("params");
  if (!args.ok()) (void)args.refusal();
  return 0;
}
