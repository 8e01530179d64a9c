#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace celqor::shell {

// The default window icon: 32 x 32 RGBA, the application icon's 32 px rendering (made from
// config/icons/icon.svg by tools/assets/make_icons.sh). The pixels are compiled in and shared; the
// caller owns the returned reference.
GdkPixbuf* window_icon();

}  // namespace celqor::shell
