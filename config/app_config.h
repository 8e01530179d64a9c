#pragma once

#include <string_view>

#include "config/build_settings.h"

// The application's compiled-in configuration. Nothing here changes at run time.
namespace celqor::config {

// Product identity.
inline constexpr std::string_view kProductName = "Celqor";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kPackageName = "celqor";
inline constexpr std::string_view kDescription =
    "Celqor — Real-Time Embedded Observability & WCET Desktop Application";
// Reverse-domain identifier of the maker; names the per-user configuration directory.
inline constexpr std::string_view kAppIdentifier = "com.orvik.celqor";

// The one window, "main", and its web view. Sizes are logical pixels.
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Orvik Systems";
inline constexpr int kWindowWidth = 1480;
inline constexpr int kWindowHeight = 920;
inline constexpr int kWindowMinWidth = 1100;
inline constexpr int kWindowMinHeight = 720;
inline constexpr bool kDeveloperTools = false;

// The page is served from this origin only; every command call must come from a document on it.
inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://localhost";
inline constexpr std::string_view kPageEntry = "app://localhost/index.html";

// Content security policy of the web view, sent with the page document. Scripts come only from the
// page's own files (no inline script or handler, no eval), so that text injected into the page can
// never run with the bridge; styles may be inline; no plugins, no frames, no <base> and no form
// submission anywhere. Workers run only from the page's own script files: without worker-src they
// would fall back to child-src 'none' and be refused, and 'self' keeps out blob: and data: workers,
// which default-src would otherwise allow.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' data: blob:; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "worker-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; base-uri 'none'; "
    "form-action 'none';";

// Updater service: one static JSON manifest, and the minisign public key every downloaded update
// is verified against (base64 of a minisign public-key file: comment line naming the key id, then
// the key line). Both are build settings (CELQOR_UPDATER_ENDPOINT, CELQOR_UPDATER_PUBKEY); the
// update policy can never point the updater elsewhere at run time.
inline constexpr std::string_view kUpdateEndpoint = CELQOR_BUILD_UPDATE_ENDPOINT;
inline constexpr std::string_view kUpdatePublicKey = CELQOR_BUILD_UPDATE_PUBKEY;
// Used only by the Windows installer.
inline constexpr std::string_view kWindowsInstallMode = "passive";

}  // namespace celqor::config
