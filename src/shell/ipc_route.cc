/*
 * Sorts requests by method and URI, and judges URIs and callers, by comparing strings alone with
 * no state kept. route_request tests the origin first, then drops the query and fragment, then
 * matches path prefixes, checking the method inside each branch. The same origin test,
 * is_page_uri, also decides which callers count as the page and which blob: URIs are its own.
 */
#include "shell/ipc_route.h"

#include <charconv>

#include "config/app_config.h"
#include "shell/ipc_body.h"

namespace celqor::shell {
namespace {

constexpr std::string_view kIpcPrefix = "/ipc/";
constexpr std::string_view kAnswerPiecePrefix = "/ipc-answer/";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs three characters: in "a%2" only two remain from the '%', so it fails here
    // before text[i + 2] is read.
    if (text.size() - i < 3) return std::nullopt;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    // Skips the two digits, and the loop's ++i skips the '%'. Output is not decoded again, so
    // "%2541" gives "%41".
    i += 2;
  }
  return out;
}

bool valid_command_name(std::string_view name) {
  if (name.empty()) return false;
  // unsigned char matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and
  // fail the < 0x20 test.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/') return false;
  }
  return true;
}

}  // namespace

bool is_page_uri(std::string_view uri) {
  const std::string_view origin = config::kPageOrigin;
  // The size test keeps uri[origin.size()] in range; the required '/' ends the host, so a longer
  // host or a port fails.
  return uri.size() > origin.size() && uri.substr(0, origin.size()) == origin &&
         uri[origin.size()] == '/';
}

bool is_page_caller(const CommandCaller& caller) {
  if (!caller.own_view || !caller.shown_uri || !is_page_uri(*caller.shown_uri)) return false;
  return !caller.origin || *caller.origin == config::kPageOrigin;
}

bool is_page_content_uri(std::string_view uri) {
  if (uri.starts_with("data:")) return true;
  return uri.starts_with("blob:") && is_page_uri(uri.substr(5));
}

Route route_request(std::string_view method, std::string_view uri) {
  if (!is_page_uri(uri)) return {Route::Kind::kForeign, {}};
  std::string_view path = uri.substr(config::kPageOrigin.size());
  // The query and fragment never select anything.
  if (const size_t cut = path.find_first_of("?#"); cut != std::string_view::npos) {
    path = path.substr(0, cut);
  }
  if (path.starts_with(kIpcPrefix)) {
    if (method != "POST") return {Route::Kind::kBadMethod, {}};
    auto name = percent_decode(path.substr(kIpcPrefix.size()));
    // Checked after decoding, so a slash written as "%2F" is caught too.
    if (!name || !valid_command_name(*name)) return {Route::Kind::kNotFound, {}};
    return {Route::Kind::kCommand, std::move(*name)};
  }
  if (path.starts_with(kAnswerPiecePrefix)) {
    if (method != "POST") return {Route::Kind::kBadMethod, {}};
    const std::string_view id = path.substr(kAnswerPiecePrefix.size());
    if (!parse_decimal_id(id)) return {Route::Kind::kNotFound, {}};
    return {Route::Kind::kAnswerPiece, std::string(id)};
  }
  if (method != "GET" && method != "HEAD") return {Route::Kind::kBadMethod, {}};
  return {Route::Kind::kAsset, std::string(path)};
}

BodyKind body_kind_for(std::string_view content_type) {
  const size_t semi = content_type.find(';');
  std::string_view type = content_type.substr(0, semi);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  if (type == "application/octet-stream") return BodyKind::kRaw;
  if (type == kEnvelopeType) return BodyKind::kEnvelope;
  return BodyKind::kJson;
}

std::string body_too_large_text(size_t cap) {
  return "IPC request body exceeds " + std::to_string(cap) + " bytes";
}

std::optional<uint64_t> parse_decimal_id(std::string_view text) {
  uint64_t id = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, id);
  // from_chars stops at the first non-digit, so "1a" leaves ptr short of end; overflow sets ec.
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  // No leading zeros, as in JSON ("01" is not a number).
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  return id;
}

}  // namespace celqor::shell
