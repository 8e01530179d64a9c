#pragma once

#include <webkit2/webkit2.h>

namespace celqor::shell {

// Downloads of `context` are saved into the user's download directory under the suggested name made
// safe (safe_file_name), never overwriting an existing file: each destination is reserved by
// creating it exclusively, and a failed download removes its reservation while it is still empty.
void connect_downloads(WebKitWebContext* context);

}  // namespace celqor::shell
