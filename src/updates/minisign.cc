/*
 * Parses minisign public keys and signature files and verifies data against them with libsodium.
 * Text is cut into lines, base64 lines are decoded to an exact length, and the fixed byte layout
 * is copied into the key and signature structs. Both verify functions end in verify_message, which
 * is given either the data itself or its digest. Parsing checks form only, so a parsed signature
 * proves nothing until it has been verified.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <optional>
#include <vector>

namespace celqor {
namespace {

// The final space is part of the prefix, so "trusted comment:t" is refused.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Error reason(std::string_view text) { return make_error(std::string(text)); }

void ensure_sodium() {
  // Idempotent and thread-safe; it only fails when no randomness source exists, which
  // verification does not need.
  if (sodium_init() < 0) return;
}

// Standard-alphabet base64 with padding, decoding to exactly `n` bytes.
std::optional<std::vector<uint8_t>> decode_base64(std::string_view text, size_t n) {
  // The spare byte lets a text that is one byte too long decode and then fail the length test; a
  // longer one overruns the buffer and is refused by the decoder.
  std::vector<uint8_t> out(n + 1);
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder can report success after stopping at a foreign character, so
  // comparing end with the end of the text is what refuses trailing characters. No characters are
  // skipped, so spaces and line ends count as foreign.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != n) {
    return std::nullopt;
  }
  out.resize(n);
  return out;
}

// Splits text into lines ending at LF (a CR before the LF is dropped); the last line may lack its
// LF.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The lines are views into text and must not outlive it. A final LF adds no empty line: "a\nb\n"
  // gives "a" and "b", while "a\r\nb\r" gives "a" and "b\r".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (!line.empty() && line.back() == '\r' && feed != std::string_view::npos)
      line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

bool is_ed_algorithm(const uint8_t* id) { return id[0] == 'E' && (id[1] == 'd' || id[1] == 'D'); }

Result<MinisignPublicKey> key_from_bytes(const std::vector<uint8_t>& bytes) {
  if (!is_ed_algorithm(bytes.data())) return reason(kMinisignAlgorithmReason);
  MinisignPublicKey key;
  // Needs exactly 42 bytes: 0-1 are the algorithm, 2-9 the key id and 10-41 the key, which fills
  // its 32-byte array.
  std::copy(bytes.begin() + 2, bytes.begin() + 10, key.key_id.begin());
  std::copy(bytes.begin() + 10, bytes.end(), key.key.begin());
  return key;
}

}  // namespace

Result<MinisignPublicKey> minisign_key_from_base64(std::string_view text) {
  auto bytes = decode_base64(text, 42);
  if (!bytes) return reason(kMinisignEncodingReason);
  return key_from_bytes(*bytes);
}

Result<MinisignPublicKey> minisign_key_from_file_text(std::string_view text) {
  // A text without any line feed has no second line.
  if (text.find('\n') == std::string_view::npos) return reason(kMinisignEncodingReason);
  const auto lines = split_lines(text);
  if (lines.size() < 2) return reason(kMinisignEncodingReason);
  // Only the second line is looked at; the comment line and anything after the key may hold any
  // text.
  return minisign_key_from_base64(lines[1]);
}

Result<MinisignPublicKey> parse_minisign_key(std::string_view text) {
  if (auto bare = minisign_key_from_base64(text)) return bare;
  return minisign_key_from_file_text(text);
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2) return reason(kMinisignEncodingReason);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  auto signature_bytes = decode_base64(lines[1], 74);
  if (!signature_bytes) return reason(kMinisignEncodingReason);
  const uint8_t* id = signature_bytes->data();
  // Checked before the line count, so a file cut after its second line still reports an
  // unsupported algorithm.
  if (!is_ed_algorithm(id)) return reason(kMinisignAlgorithmReason);
  if (lines.size() < 4) return reason(kMinisignEncodingReason);
  if (lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return reason(kMinisignEncodingReason);
  }
  auto global = decode_base64(lines[3], 64);
  if (!global) return reason(kMinisignEncodingReason);

  MinisignSignature signature;
  signature.prehashed = id[1] == 'D';
  std::copy(id + 2, id + 10, signature.key_id.begin());
  std::copy(id + 10, id + 74, signature.signature.begin());
  // Kept byte for byte, because the global signature covers exactly these bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

namespace {

// The key id, the signature over `message` (the data or its digest), the global signature.
Status verify_message(const MinisignPublicKey& key, const MinisignSignature& signature,
                      std::span<const uint8_t> message) {
  ensure_sodium();
  // Compared first so that a wrong key gets its own reason instead of the general failure.
  if (key.key_id != signature.key_id) return reason(kMinisignKeyIdReason);
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                  key.key.data()) != 0) {
    return reason(kMinisignVerifyReason);
  }
  // The first signature does not cover the trusted comment; this second one binds the two
  // together. For the comment "t" the message is 64 + 1 = 65 bytes.
  std::vector<uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return reason(kMinisignVerifyReason);
  }
  return {};
}

}  // namespace

Status minisign_verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const uint8_t> data) {
  if (!signature.prehashed) return verify_message(key, signature, data);
  // Hashing starts before verify_message makes its own call.
  ensure_sodium();
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // Fed in slices: the digest API takes a 64-bit length, but keep each call modest.
  constexpr size_t kSlice = size_t{1} << 30;
  // 2.5 GiB takes three updates, of 1, 1 and 0.5 GiB; empty data takes none and gives the digest
  // of empty input.
  for (size_t at = 0; at < data.size(); at += kSlice) {
    const size_t n = std::min(kSlice, data.size() - at);
    crypto_generichash_update(&state, data.data() + at, n);
  }
  MinisignDigest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return verify_message(key, signature, digest);
}

// The prehashed flag is not looked at here, so the caller must check it first: for a legacy
// signature the 64 digest bytes would be taken as the signed data.
Status minisign_verify_digest(const MinisignPublicKey& key, const MinisignSignature& signature,
                              const MinisignDigest& digest) {
  return verify_message(key, signature, digest);
}

}  // namespace celqor
