/*
 * Looks up embedded files by path, unpacks their brotli data and names their content type. The
 * lookup answers a pointer into the caller's table, which decompress_asset can then take;
 * mime_type_for needs only the path.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace celqor::shell {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  // The root is the one directory path with a document; "/assets/" finds nothing.
  if (path == "/") path = "/index.html";
  for (const EmbeddedAsset& asset : assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the room available and comes back as the number of bytes written.
  size_t out_size = out.size();
  // One extra byte of room would be needed to notice a stream longer than recorded, so decode into
  // exactly the recorded size and require the decoder to report a complete stream.
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.brotli.size(), asset.brotli.data(), &out_size, reinterpret_cast<uint8_t*>(out.data()));
  // A stream shorter than recorded still decodes with success, so the size is compared too: 11
  // bytes against a recorded 12 are refused. A longer one runs out of room and does not report
  // success.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) {
    return make_error("embedded asset " + std::string(asset.path) + " is corrupt");
  }
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // The dot must follow the last slash: in "/assets.js/readme" the dot is at 7 and the slash at
  // 10, so there is no extension.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view ext = path.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace celqor::shell
