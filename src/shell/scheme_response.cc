/*
 * Turns a status, a body and a few header values into a finished WebKit scheme request. The public
 * functions differ in who owns the body: finish() takes over a string, while finish_static() wraps
 * memory it only borrows. Both hand a GBytes to finish_bytes(), the one place where the headers
 * are set.
 */
#include "shell/scheme_response.h"

#include <utility>

#include "shell/g_ref.h"
#include "shell/ipc_body.h"
#include "shell/ipc_pieces.h"

namespace celqor::shell {
namespace {

void finish_bytes(WebKitURISchemeRequest* request, guint status, GBytes* bytes,
                  std::string_view content_type, std::string_view csp, bool bytes_answer,
                  std::string_view pieces) {
  const GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const GRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  // A string_view need not end in a null byte, so values passed to the C calls are first copied
  // into a std::string.
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!csp.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(csp).c_str());
  }
  if (bytes_answer) soup_message_headers_append(headers, kBytesAnswerHeader, kBytesAnswerValue);
  if (!pieces.empty()) {
    soup_message_headers_append(headers, kAnswerPiecesHeader, std::string(pieces).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void finish(WebKitURISchemeRequest* request, guint status, std::string body,
            std::string_view content_type, std::string_view csp, bool bytes_answer,
            std::string_view pieces) {
  // The engine may read the body after this call has returned, so the string moves to the heap and
  // the GBytes deletes it with its last reference. The data pointer is taken after the move
  // because a short string keeps its characters inside the object itself.
  auto* owned = new std::string(std::move(body));
  const GRef<GBytes> bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned));
  finish_bytes(request, status, bytes.get(), content_type, csp, bytes_answer, pieces);
}

void finish_static(WebKitURISchemeRequest* request, guint status, std::string_view body,
                   std::string_view content_type, std::string_view csp) {
  const GRef<GBytes> bytes(g_bytes_new_static(body.data(), body.size()));
  finish_bytes(request, status, bytes.get(), content_type, csp, false, {});
}

void finish_text(WebKitURISchemeRequest* request, guint status, std::string text) {
  finish(request, status, std::move(text), "text/plain; charset=utf-8");
}

}  // namespace celqor::shell
