#pragma once
// Points, rectangles and colours of the panel toolkit. Logical pixels, y grows downward.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brovane {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr bool operator==(Vec2, Vec2) = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

// (left, top, right, bottom). An empty rectangle (right <= left or bottom <= top)
// contains nothing.
struct Rect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  static constexpr Rect from_min_size(Vec2 min, Vec2 size) {
    return {min.x, min.y, min.x + size.x, min.y + size.y};
  }
  static constexpr Rect from_center_size(Vec2 c, Vec2 size) {
    return {c.x - size.x / 2, c.y - size.y / 2, c.x + size.x / 2, c.y + size.y / 2};
  }
  constexpr float width() const { return right - left; }
  constexpr float height() const { return bottom - top; }
  constexpr Vec2 min() const { return {left, top}; }
  constexpr Vec2 max() const { return {right, bottom}; }
  constexpr Vec2 size() const { return {right - left, bottom - top}; }
  constexpr Vec2 center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  constexpr bool is_empty() const { return !(right > left) || !(bottom > top); }
  // Half-open on the far edges, so neighbouring areas never both contain a point.
  constexpr bool contains(Vec2 p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  constexpr Rect shrink(float d) const { return {left + d, top + d, right - d, bottom - d}; }
  constexpr Rect expand(float d) const { return shrink(-d); }
  constexpr Rect translate(Vec2 d) const { return {left + d.x, top + d.y, right + d.x, bottom + d.y}; }
  Rect intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// 8-bit RGBA with premultiplied alpha, as panels compute colours: a colour at alpha n
// has red, green and blue scaled by n / 255.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  // Opaque #rrggbb.
  static constexpr Rgba hex(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), 255};
  }
  static constexpr Rgba premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                      std::uint8_t a) {
    return {r, g, b, a};
  }
  // Straight (unmultiplied) channels to premultiplied ones, rounded.
  static Rgba from_straight(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto mul = [a](std::uint8_t c) {
      return static_cast<std::uint8_t>(std::lround(static_cast<double>(c) * a / 255.0));
    };
    return {mul(r), mul(g), mul(b), a};
  }
  static constexpr Rgba transparent() { return {0, 0, 0, 0}; }
  friend constexpr bool operator==(Rgba, Rgba) = default;
};

// Straight-alpha channels of a premultiplied colour, for renderers that blend with
// straight alpha: each colour channel divided by alpha (rounded, at most 255). A colour
// with alpha 0 has no straight form and gives transparent black.
Rgba to_straight_alpha(Rgba c);

}  // namespace brovane
