/*
 * Answers the page's requests on its own URI scheme. Registration hands WebKit a static callback
 * with the object as its data; the callback lets route_request sort the method and URI into a kind
 * of route, and each kind ends in an embedded file, an error text or a hand-over to the IPC calls.
 * Both IPC routes first pass a check of who is calling. Serving a file also sets start-up marks
 * around the response for the kinds of file that have them.
 */
#include "shell/app_scheme.h"

#include <optional>
#include <string>
#include <utility>

#include "config/app_config.h"
#include "shell/ipc_route.h"
#include "shell/scheme_response.h"
#include "shell/startup_marks.h"

namespace celqor::shell {
namespace {

// The start-up marks (requested, served) of an embedded file: the page document, a script or a
// stylesheet; none for other files.
struct ServeMarks {
  StartupMark requested;
  StartupMark served;
};
std::optional<ServeMarks> serve_marks(std::string_view path) {
  if (path == "/index.html") {
    return ServeMarks{StartupMark::kDocumentRequested, StartupMark::kDocumentServed};
  }
  // A file ending in ".mjs" does not match (its last three characters are "mjs"), so it gets no
  // marks although it is served as JavaScript.
  if (path.ends_with(".js"))
    return ServeMarks{StartupMark::kScriptRequested, StartupMark::kScriptServed};
  if (path.ends_with(".css")) {
    return ServeMarks{StartupMark::kStylesheetRequested, StartupMark::kStylesheetServed};
  }
  return std::nullopt;
}

}  // namespace

void AppScheme::register_on(WebKitWebContext* context) {
  const std::string scheme(config::kPageScheme);
  // Secure, so that the page is a secure context (the digest service needs one).
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // WebKit keeps `this` as plain callback data, with no destroy function, so this object must stay
  // alive for as long as the context can deliver requests.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &AppScheme::on_request, this,
                                         nullptr);
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<AppScheme*>(self_ptr);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const Route route =
      route_request(method ? method : "GET", webkit_uri_scheme_request_get_uri(request));
  switch (route.kind) {
    case Route::Kind::kAsset:
      self->serve_asset(request, route.target);
      return;
    case Route::Kind::kCommand:
    case Route::Kind::kAnswerPiece:
      if (!self->caller_is_page(request)) {
        return finish_text(request, 403, "IPC calls are accepted only from the embedded page");
      }
      if (route.kind == Route::Kind::kCommand) {
        return self->calls_.start_call(request, route.target);
      }
      // The result is used without a test, so kAnswerPiece must come only with a target that
      // parses as a decimal id.
      self->calls_.answer_piece(request, *parse_decimal_id(route.target));
      return;
    case Route::Kind::kBadMethod:
      finish_text(request, 405, "Method not allowed");
      return;
    case Route::Kind::kForeign:
      finish_text(request, 403, "Forbidden");
      return;
    case Route::Kind::kNotFound:
      finish_text(request, 404, "Not found");
      return;
  }
}

void AppScheme::serve_asset(WebKitURISchemeRequest* request, std::string_view path) {
  const EmbeddedAsset* asset = find_asset(context_.assets, path);
  if (asset == nullptr) return finish_text(request, 404, "Not found");
  // The marks, the type and the document test use the path of the asset found, not the one
  // requested: a request for "/" finds "/index.html" and so still gets the document's marks and
  // content security policy.
  const std::optional<ServeMarks> marks = serve_marks(asset->path);
  if (marks) mark_startup(marks->requested);
  const std::string_view type = mime_type_for(asset->path);
  const bool document = asset->path == "/index.html";
  finish_static(request, 200, context_.content_of(*asset), type,
                document ? config::kContentSecurityPolicy : std::string_view());
  if (marks) mark_startup(marks->served);
}

// Only the embedded page, shown in our own web view, may call commands.
bool AppScheme::caller_is_page(WebKitURISchemeRequest* request) const {
  CommandCaller caller;
  caller.own_view = webkit_uri_scheme_request_get_web_view(request) == page_.view;
  // A missing URI, header set or Origin leaves its field at the default, and is_page_caller
  // decides what that means.
  if (const char* shown = webkit_web_view_get_uri(page_.view)) caller.shown_uri = shown;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) {
      caller.origin = origin;
    }
  }
  return is_page_caller(caller);
}

}  // namespace celqor::shell
