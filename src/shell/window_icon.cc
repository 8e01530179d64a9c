#include "shell/window_icon.h"

#include <array>

namespace celqor::shell {
namespace {

constexpr int kSize = 32;
constexpr std::array<guint8, kSize* kSize* 4> kPixels = {
#include "shell/window_icon_rgba.inc"
};

}  // namespace

GdkPixbuf* window_icon() {
  // The pixbuf only borrows the pixels, which live as long as the program.
  return gdk_pixbuf_new_from_data(kPixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize,
                                  kSize * 4, nullptr, nullptr);
}

}  // namespace celqor::shell
