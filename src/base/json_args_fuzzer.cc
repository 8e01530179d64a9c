// Arbitrary request bodies are either read or refused with a text; nothing crashes.
#include <cstdint>
#include <string>

#include "base/json_args.h"
#include "testing/test_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  celqor::TestPlatform platform;
  const celqor::Request request =
      celqor::Request::json(std::string(reinterpret_cast<const char*>(data), size));
  celqor::CallContext call{"fuzz", request, platform};
  {
    celqor::ArgReader args(call);
    (void)args.bytes("bytes");
    (void)args.boolean("flag");
    (void)args.u16("port");
    (void)args.optional_string("name");
    (void)args.u64_array("addresses");
    (void)args.optional_json("params");
    (void)args.channel("progress");
    if (!args.ok()) (void)args.refusal();
  }
  // Each reader on its own, so every type sees inputs that passed the keys before it.
  for (int which = 0; which < 4; ++which) {
    celqor::ArgReader args(call);
    switch (which) {
      case 0:
        (void)args.u64_array("addresses");
        break;
      case 1:
        (void)args.json("params");
        break;
      case 2:
        (void)args.string("name");
        break;
      case 3:
        (void)args.u32("b");
        break;
    }
  }
  return 0;
}
