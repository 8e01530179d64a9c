#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace celqor {

// Incremental SipHash-1-3 (one compression round per 8-byte word, three finalisation rounds) with a
// 128-bit key given as two 64-bit halves. Not a cryptographic digest when the key is public.
class SipHasher13 {
 public:
  SipHasher13(uint64_t k0, uint64_t k1);

  void update(std::span<const uint8_t> data);
  // The 64-bit hash of everything passed to update(); the hasher must not be used afterwards.
  uint64_t finish();

 private:
  void compress(uint64_t word);

  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;  // up to 7 pending bytes, little-endian
  size_t tail_len_ = 0;
  uint64_t total_len_ = 0;  // bytes seen, modulo 2^64 (only its low byte enters the hash)
};

}  // namespace celqor
