/*
 * Mixes opaque colours one channel at a time. The single-precision mixes all go through mix_over,
 * while the darken and lighten pair works in double.
 */
#include "panels/widgets/colour_mix.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

namespace {

std::uint8_t channel_f(float v) {
  // The value is rounded, then held to range, and only then cast, because casting an out-of-range
  // float to an 8-bit integer is undefined.
  const float r = std::round(v);
  return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

std::uint8_t channel_d(double v) {
  const double r = std::round(v);
  return static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
}

std::uint8_t mix_channel(std::uint8_t x, std::uint8_t base, float t) {
  const float b = static_cast<float>(base);
  return channel_f(b + (static_cast<float>(x) - b) * t);
}

}  // namespace

Rgba mix_over(Rgba x, Rgba base, float t) {
  return {mix_channel(x.r, base.r, t), mix_channel(x.g, base.g, t), mix_channel(x.b, base.b, t), 255};
}

// The target takes the place of x and c is the base, so t = 0 keeps c's channels.
Rgba move_toward(Rgba c, Rgba target, float t) { return mix_over(target, c, t); }

Rgba lighten_toward_white(Rgba c, float t) { return mix_over(Rgba::hex(0xffffff), c, t); }

Rgba darken_opaque(Rgba c, double k) {
  auto d = [k](std::uint8_t v) { return channel_d(v - v * k); };
  return {d(c.r), d(c.g), d(c.b), 255};
}

Rgba lighten_opaque(Rgba c, double k) {
  auto l = [k](std::uint8_t v) { return channel_d(v + (255.0 - v) * k); };
  return {l(c.r), l(c.g), l(c.b), 255};
}

Rgba at_alpha(Rgba c, std::uint8_t alpha) { return Rgba::from_straight(c.r, c.g, c.b, alpha); }

}  // namespace brovane
