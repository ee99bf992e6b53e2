/*
 * Samples a circular arc at even angle steps, either into a buffer the caller keeps or into a new
 * vector filled by the same code.
 */
#include "panels/icons/arcs.hpp"

#include <cmath>

namespace brovane {

void arc_points_into(std::vector<Vec2>& out, float cx, float cy, float r, float a0, float a1,
                     std::uint32_t n, std::uint32_t i0, std::uint32_t i1) {
  out.clear();
  if (i1 < i0 || n == 0) return;
  out.reserve(static_cast<std::size_t>(i1 - i0) + 1);
  const float fn = static_cast<float>(n);
  for (std::uint32_t i = i0;; ++i) {
    const float t = a0 + (a1 - a0) * static_cast<float>(i) / fn;
    out.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    // Testing after the push includes i1 and stops i from wrapping when i1 is the largest uint32.
    if (i == i1) break;
  }
}

std::vector<Vec2> arc_points(float cx, float cy, float r, float a0, float a1, std::uint32_t n,
                             std::uint32_t i0, std::uint32_t i1) {
  std::vector<Vec2> out;
  arc_points_into(out, cx, cy, r, a0, a1, n, i0, i1);
  return out;
}

}  // namespace brovane
