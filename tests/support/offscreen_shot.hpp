#pragma once
// A picture of a UI build through the offscreen renderer: two frames (the first settles
// memory and animations, the second is the picture) over the editor's background; and
// how many of a picture's pixels are near a colour.
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "panels/ui/offscreen.hpp"

namespace brovane::testing {

struct OffscreenShot {
  RgbaImage image;
  bool made = false;  // false without an offscreen OpenGL context (see error)
  std::string error;
};

// Whether two colours' channels differ by at most `tolerance` (alpha ignored).
inline bool near_colour(Rgba a, Rgba b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline OffscreenShot offscreen_shot(float w, float h, float scale, const std::function<void(Ui&)>& build,
                                    std::optional<Vec2> pointer = std::nullopt) {
  OffscreenShot shot;
  UiContext ui(FontOptions{.scale = scale});
  std::unique_ptr<OffscreenRenderer> r = OffscreenRenderer::create(ui, shot.error);
  if (!r) return shot;
  FrameInput in;
  in.width = w;
  in.height = h;
  in.scale = scale;
  in.time = 1.0;
  in.pointer = pointer;
  r->render(in, build, Rgba::hex(0x191b1e));
  in.time += 1.0 / 60.0;
  shot.image = r->render(in, build, Rgba::hex(0x191b1e));
  shot.made = true;
  return shot;
}

// Pixels of `img` within `tolerance` of `c` in each of red, green and blue.
inline int pixels_near(const RgbaImage& img, Rgba c, int tolerance) {
  int n = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const Rgba p = img.at(x, y);
      if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance) ++n;
    }
  }
  return n;
}

}  // namespace brovane::testing
