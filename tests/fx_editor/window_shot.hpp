#pragma once
// A window's pixels as the X server holds them, read channel by channel.
#include <array>
#include <cstdlib>

#include "tests/editor/editor_fixture.hpp"

#include <X11/Xutil.h>  // after the project headers: its macros clash with their names

namespace brovane::testing {

struct Shot {
  Shot() = default;
  explicit Shot(XImage* i) : image(i) {}
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;
  ~Shot() {
    if (image != nullptr) XDestroyImage(image);
  }
  // Channels of the pixel at (x, y).
  std::array<int, 3> at(int x, int y) const {
    const unsigned long v = XGetPixel(image, x, y);
    return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
  }
  bool near(int x, int y, Rgba c, int tolerance) const {
    const auto p = at(x, y);
    return std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b) <= tolerance;
  }
  XImage* image = nullptr;
};

}  // namespace brovane::testing
