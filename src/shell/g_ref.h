#pragma once

#include <cairo.h>
#include <webkit2/webkit2.h>

#include "base/g_ref.h"

// GRef (base/g_ref.h) for the shell's types of WebKit and cairo, which have their own release.
namespace celqor {

template <>
struct GRefRelease<WebKitUserScript> {
  static void release(WebKitUserScript* p) { webkit_user_script_unref(p); }
};
template <>
struct GRefRelease<cairo_surface_t> {
  static void release(cairo_surface_t* p) { cairo_surface_destroy(p); }
};

}  // namespace celqor
