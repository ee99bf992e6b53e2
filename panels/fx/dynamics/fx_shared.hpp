#pragma once
// Small routines the effect panels share: colours at an opacity and blends, the graph
// background and its recessed well, a graph's header rule, the readout card, seconds
// text, the dB response of a biquad cascade, and the placing of a knob row.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/biquad.hpp"
#include "panels/kit/graph.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

// Palette shared by the effect panels.
namespace fx_colour {
inline constexpr Rgba kGraphBg = Rgba::hex(0x0d0e10);
inline constexpr Rgba kInnerBorder = Rgba::hex(0x0a0b0c);
inline constexpr Rgba kOuterBorder = Rgba::hex(0x26292e);
inline constexpr Rgba kStrongGrid = Rgba::hex(0x25282d);
inline constexpr Rgba kWeakGrid = Rgba::hex(0x1a1c20);
inline constexpr Rgba kCaption = Rgba::hex(0x6e757f);
inline constexpr Rgba kSecondary = Rgba::hex(0x9aa0a9);
inline constexpr Rgba kPrimary = Rgba::hex(0xd9dce1);
inline constexpr Rgba kAmber = Rgba::hex(0xe3a545);
inline constexpr Rgba kLaneIn = Rgba::hex(0x6f7886);
inline constexpr Rgba kLaneOut = Rgba::hex(0x4fb3c8);
inline constexpr Rgba kLaneGr = Rgba::hex(0xe06a4a);
inline constexpr Rgba kLaneKey = Rgba::hex(0xa98be6);
}  // namespace fx_colour

// The colour at opacity a: alpha byte trunc(clamp(255 a, 0, 255)), channels scaled by
// it with exact rounding (premultiplied); alpha 0 is fully transparent. NaN counts as 0.
Rgba with_alpha(Rgba c, float a);
// Opaque per-channel round(a + (b - a) t), held to 0..255.
Rgba mix_colour(Rgba a, Rgba b, float t);

// #0d0e10, corner radius 4.
void paint_graph_bg(Painter& p, const Rect& r);
// 1 px #0a0b0c inside the rect (radius 4), 1 px #26292e inside the rect grown by 1 (radius 5).
void paint_well(Painter& p, const Rect& r);
// A 1 px #25282d line at top + 20.5; returns the rect below it (top + 21 to the bottom).
Rect graph_header_rule(Painter& p, const Rect& r);
// The value text's size: clamp(min(0.42 h, (w - 16) / (max(n, 4) 0.62)), 9.5, 19) for n
// characters.
float readout_value_size(const Rect& r, std::string_view value);
// A boxed readout: the title at the top left, the value text under it.
void paint_readout_card(Painter& p, const Rect& r, std::string_view title, std::string_view value,
                        Rgba value_colour);
// "{:.1} s" below 10 s, else "{:.0} s" (the format is chosen on the unrounded value).
std::string format_seconds(double seconds);

// One display filter section, designed with design_biquad at the panel's sample rate.
struct FilterSection {
  float frequency = 1000.0f;
  float q = 0.707f;
  BiquadKind kind = BiquadKind::Peak;
  float gain_db = 0.0f;
};

// The summed dB response of the sections at each screen x of a log-frequency axis (the
// axis's pixel range and frequency range); the frequency is limited to 0.49 x rate. An
// empty section list gives 0 dB everywhere.
std::vector<float> biquad_cascade_response(std::span<const FilterSection> sections, double sample_rate,
                                           std::span<const float> xs, const FreqAxis& axis);

// Centres of a row of n knobs in the span xa..xb: spacing min((xb - xa) / n, 62 + d),
// the row centred in the span; y = strip top + 8 + h row + d / 2 + 2.
struct KnobRowPlace {
  float first_x = 0.0f;
  float spacing = 0.0f;
  float y = 0.0f;
  float x(std::size_t i) const { return first_x + spacing * static_cast<float>(i); }
};
KnobRowPlace knob_row_place(float xa, float xb, std::size_t n, float strip_top, float d, float row_height,
                            std::size_t row_index);

}  // namespace brovane
