#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace celqor {

// Reason texts of the minisign verifier.
inline constexpr std::string_view kMinisignEncodingReason = "Invalid encoding in minisign data";
inline constexpr std::string_view kMinisignAlgorithmReason =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kMinisignKeyIdReason =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kMinisignVerifyReason = "The signature verification failed";

// A minisign Ed25519 public key: "Ed" algorithm id (either second letter), 8-byte key id, 32-byte
// key.
struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// A minisign signature file.
struct MinisignSignature {
  bool prehashed = false;  // "ED": signs the BLAKE2b-512 digest; "Ed" (legacy): the data itself
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;  // after its "trusted comment: " prefix
  std::array<uint8_t, 64> global_signature{};
};

// The bare base64 form (56 characters, 42 bytes).
Result<MinisignPublicKey> minisign_key_from_base64(std::string_view text);
// Public-key file text: a comment line, then the bare base64 form on the second line.
Result<MinisignPublicKey> minisign_key_from_file_text(std::string_view text);
// Bare form first, then key-file text; the reason is the key-file attempt's.
Result<MinisignPublicKey> parse_minisign_key(std::string_view text);

// Four lines (LF or CR LF): comment, base64 of 74 bytes, "trusted comment: ...", base64 of 64
// bytes.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks the key id, the signature over `data` (or its digest) and the global signature over the
// signature bytes and the trusted comment. Legacy signatures are allowed. Fails with a reason text.
Status minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const uint8_t> data);

// The unkeyed BLAKE2b-512 digest that a prehashed signature covers.
using MinisignDigest = std::array<uint8_t, 64>;

// minisign_verify for a prehashed signature, given the digest of the data (computed by the caller
// as the data streams past, so the data itself need not be held in memory).
Status minisign_verify_digest(const MinisignPublicKey& key, const MinisignSignature& signature,
                              const MinisignDigest& digest);

}  // namespace celqor
