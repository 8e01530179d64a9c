#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/app_context.h"
#include "shell/ipc_call.h"
#include "shell/page_window.h"

namespace celqor::shell {

// The app:// scheme of the page's origin (app://localhost/): GET of an embedded page file is
// served from `context` (the document with the content security policy); POST /ipc/<command> and
// POST /ipc-answer/<id> from the embedded page shown in our own view go to `calls`, from anywhere
// else they are refused (403);
// other requests get 404, 405 or 403 as route_request says. Main thread only.
class AppScheme {
 public:
  // `context` outlives the scheme (it is served without copies).
  AppScheme(const AppContext& context, const PageWindow& page, IpcCalls& calls)
      : context_(context), page_(page), calls_(calls) {}

  // Registers the scheme on `context`, as secure (the page is then a secure context, which the
  // digest service needs).
  void register_on(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void serve_asset(WebKitURISchemeRequest* request, std::string_view path);
  bool caller_is_page(WebKitURISchemeRequest* request) const;

  const AppContext& context_;
  const PageWindow& page_;
  IpcCalls& calls_;
};

}  // namespace celqor::shell
