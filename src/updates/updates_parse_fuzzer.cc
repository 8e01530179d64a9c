// Feeds arbitrary text to the parsers of outside input in this module: the policy file, minisign
// keys and signature files, and the update manifest.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updates/minisign.h"
#include "updates/update_policy.h"
#include "updates/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)celqor::parse_update_policy(text);
  (void)celqor::parse_minisign_key(text);
  auto signature = celqor::parse_minisign_signature(text);
  if (signature.ok()) {
    const celqor::MinisignPublicKey key{};
    (void)celqor::minisign_verify(key, *signature, {data, size});
  }
  (void)celqor::parse_update_manifest(text, "linux-x86_64");
  (void)celqor::compare_versions(text, "1.0.0");
  return 0;
}
