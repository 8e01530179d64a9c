#include "shell/navigation_policy.h"

#include <string_view>

#include "shell/ipc_route.h"
#include "shell/test_hook.h"

namespace celqor::shell {
namespace {

void start_download(WebKitPolicyDecision* decision, TestHook* test) {
  if (test) test->download_asked();
  webkit_policy_decision_download(decision);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer test_ptr) {
  auto* test = static_cast<TestHook*>(test_ptr);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view target = uri ? uri : "";
      const bool navigation = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
      const char* frame_name = webkit_navigation_action_get_frame_name(action);
      const bool named_frame = frame_name != nullptr && *frame_name != '\0';
      if (navigation && is_page_uri(target)) {
        webkit_policy_decision_use(decision);
      } else if (navigation && !named_frame && is_page_content_uri(target)) {
        // The page saving something it made (an export): a download, never a new document. Only
        // the main frame saves: a navigation aimed at a named frame or a new window is refused,
        // and the content security policy keeps every frame inside the page from loading data:
        // or blob: content at all (such a load never reaches this decision).
        start_download(decision, test);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_response_get_uri(
          webkit_response_policy_decision_get_response(response_decision));
      const bool main_frame =
          webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
      if (uri != nullptr && is_page_uri(uri) &&
          webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
        webkit_policy_decision_use(decision);
      } else if (uri != nullptr && main_frame && (is_page_uri(uri) || is_page_content_uri(uri))) {
        // The page saving something it made: a download, never a new document. A frame inside the
        // page never saves anything into the user's files.
        start_download(decision, test);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    default:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
}

}  // namespace

void connect_navigation_policy(WebKitWebView* view, TestHook* test) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), test);
}

}  // namespace celqor::shell
