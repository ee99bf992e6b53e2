#pragma once
// Snib's palette and the pure layout of its panel: header, waveform box, pads, control
// row, knob row and the wide row, all worked out from the panel rectangle.
#include <cstdint>
#include <string>

#include "panels/ui/geometry.hpp"

namespace brovane::snib_ui {

inline constexpr Rgba kBackground = Rgba::hex(0x0b0d10);
inline constexpr Rgba kBright = Rgba::hex(0xeceff2);
inline constexpr Rgba kSoft = Rgba::hex(0x939ba7);
inline constexpr Rgba kDim = Rgba::hex(0x5a626e);
inline constexpr Rgba kBox = Rgba::hex(0x12151a);
inline constexpr Rgba kHover = Rgba::hex(0x20252d);
inline constexpr Rgba kOutline = Rgba::hex(0x333a45);
inline constexpr Rgba kFrame = Rgba::hex(0x20252d);
inline constexpr Rgba kOrange = Rgba::hex(0xff7a3d);
inline constexpr Rgba kLight = Rgba::hex(0xf8a37c);
inline constexpr Rgba kGrey = Rgba::hex(0x5a626e);

inline constexpr float kWideWidth = 780.0f;

struct SnibLayout {
  bool wide = false;
  float margin = 10.0f;
  float knob_d = 30.0f;
  float button_w = 150.0f;
  float extra = 0.0f;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float wave_bottom = 0.0f;
  float pads_top = 0.0f, pads_bottom = 0.0f;
  float control_top = 0.0f;
  float knob_top = 0.0f;
};
SnibLayout snib_layout(const Rect& panel);

// "C4" for 60: the pitch class and the octave k / 12 - 1 (k at least 0).
std::string snib_note_name(int key);
// A fractional pitch rounded to the nearest whole note, then named.
std::string snib_pitch_name(double pitch);

}  // namespace brovane::snib_ui
