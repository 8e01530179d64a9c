#include "shell/window_icon.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace celqor::shell {

GdkPixbuf* window_icon() {
  constexpr int kSize = 32;
  static std::array<guint8, kSize* kSize* 4> pixels = [] {
    std::array<guint8, kSize * kSize * 4> px{};
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const double dx = x - 15.5, dy = y - 15.5;
        const double r = std::sqrt(dx * dx + dy * dy);
        const bool ring = r >= 11.5 && r <= 14.5;
        const int pulse_y = (x >= 9 && x < 14)    ? 16 - (x - 9) * 2
                            : (x >= 14 && x < 19) ? 8 + (x - 14) * 4
                                                  : 16;
        const bool pulse = r < 11.5 && std::abs(y - pulse_y) <= 1;
        guint8* p = &px[(y * kSize + x) * 4];
        if (ring || pulse) {
          p[0] = 0x3f;
          p[1] = 0xb6;
          p[2] = 0xa8;
          p[3] = 0xff;
        }
      }
    }
    return px;
  }();
  return gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize,
                                  kSize * 4, nullptr, nullptr);
}

}  // namespace celqor::shell
