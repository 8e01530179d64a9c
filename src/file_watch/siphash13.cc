/*
 * Hashes bytes that may arrive in pieces of any size. update() packs them into little-endian
 * words, keeping an incomplete word in tail_ between calls, and compress() mixes full words into
 * the four-word state. finish() adds the leftover bytes and the length, altering the state as it
 * goes, so it must come last and run once.
 */
#include "file_watch/siphash13.h"

#include <bit>

namespace celqor {
namespace {

inline void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

inline uint64_t load_le64(const uint8_t* p) {
  uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= static_cast<uint64_t>(p[i]) << (8 * i);
  return word;
}

}  // namespace

SipHasher13::SipHasher13(uint64_t k0, uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(uint64_t word) {
  v3_ ^= word;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= word;
}

void SipHasher13::update(std::span<const uint8_t> data) {
  total_len_ += data.size();
  size_t i = 0;
  // Fill a pending partial word first.
  while (tail_len_ > 0 && tail_len_ < 8 && i < data.size()) {
    // With 3 bytes pending, the next one is shifted by 24 bits, into byte 3 of the word.
    tail_ |= static_cast<uint64_t>(data[i++]) << (8 * tail_len_++);
  }
  if (tail_len_ == 8) {
    compress(tail_);
    tail_ = 0;
    tail_len_ = 0;
  }
  const uint8_t* p = data.data();
  for (; i + 8 <= data.size(); i += 8) compress(load_le64(p + i));
  for (; i < data.size(); ++i) tail_ |= static_cast<uint64_t>(p[i]) << (8 * tail_len_++);
}

uint64_t SipHasher13::finish() {
  // At most 7 bytes are pending here, which leaves the top byte free for the length: 37 bytes put
  // 0x25 there, above 5 tail bytes.
  const uint64_t last = tail_ | (static_cast<uint64_t>(total_len_ & 0xff) << 56);
  compress(last);
  v2_ ^= 0xff;
  for (int r = 0; r < 3; ++r) sip_round(v0_, v1_, v2_, v3_);
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

}  // namespace celqor
