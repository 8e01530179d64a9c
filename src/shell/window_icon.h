#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace celqor::shell {

// The default window icon: 32 x 32 RGBA, a teal ring on a transparent ground with a pulse line
// across it. The pixels are drawn once and shared; the caller owns the returned reference.
GdkPixbuf* window_icon();

}  // namespace celqor::shell
