#pragma once

#include <webkit2/webkit2.h>

namespace celqor::shell {

class TestHook;

// The web view shows app://localhost and nothing else: navigations to the page are used; the main
// frame's navigation to content the page made (an export) becomes a download; everything else,
// including new windows and responses the view cannot show, is ignored. `test` (null in normal
// runs) is told of each download the page asks for.
void connect_navigation_policy(WebKitWebView* view, TestHook* test);

}  // namespace celqor::shell
