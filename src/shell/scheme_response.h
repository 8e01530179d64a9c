#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace celqor::shell {

// Finishes an app:// request with `status` and `body`. Every answer carries Cache-Control
// no-store; `csp`, when given, becomes its Content-Security-Policy; `bytes_answer` marks a byte
// buffer answer sent as raw bytes (see ipc_body.h); `pieces`, when given, is the value of the
// header of an answer whose rest is held for the page (see ipc_pieces.h). Main thread only.
void finish(WebKitURISchemeRequest* request, guint status, std::string body,
            std::string_view content_type, std::string_view csp = {}, bool bytes_answer = false,
            std::string_view pieces = {});

// finish() with a body that outlives the response (the page's files, kept for the whole process),
// handed to the engine without a copy.
void finish_static(WebKitURISchemeRequest* request, guint status, std::string_view body,
                   std::string_view content_type, std::string_view csp = {});

// finish() with a plain UTF-8 text.
void finish_text(WebKitURISchemeRequest* request, guint status, std::string text);

}  // namespace celqor::shell
