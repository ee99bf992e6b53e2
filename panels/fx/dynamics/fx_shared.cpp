/*
 * Gives the effect panels stateless drawing, text-sizing and layout helpers. The painters add to
 * the Painter in call order, so a background goes down before a graph's content and the well's
 * borders after it. The readout card takes its text size from readout_value_size, while the
 * cascade response designs its filters once and then sums them at each screen x.
 */
#include "panels/fx/dynamics/fx_shared.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

Rgba with_alpha(Rgba c, float a) {
  const float scaled = a * 255.0f;
  // NaN is replaced first, since clamp would pass it through and casting it to an integer is
  // undefined. The cast below truncates: a = 0.5 gives 127.5, so alpha 127.
  const float held = std::isnan(scaled) ? 0.0f : std::clamp(scaled, 0.0f, 255.0f);
  const auto alpha = static_cast<std::uint8_t>(held);
  if (alpha == 0) return Rgba::transparent();
  // at_alpha rounds c * alpha / 255 exactly (no ties: 255 is odd).
  return at_alpha(c, alpha);
}

Rgba mix_colour(Rgba a, Rgba b, float t) { return mix_over(b, a, t); }

void paint_graph_bg(Painter& p, const Rect& r) { p.rect_filled(r, 4.0f, fx_colour::kGraphBg); }

void paint_well(Painter& p, const Rect& r) {
  p.rect_stroke(r, 4.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
  // Growing the rect by 1 puts this ring in the pixel just outside r, so the caller's clip must
  // leave that pixel free.
  p.rect_stroke(r.expand(1.0f), 5.0f, Stroke{1.0f, fx_colour::kOuterBorder}, StrokeAlign::Inside);
}

Rect graph_header_rule(Painter& p, const Rect& r) {
  const float y = r.top + 20.5f;
  p.line_segment({r.left, y}, {r.right, y}, Stroke{1.0f, fx_colour::kStrongGrid});
  return {r.left, r.top + 21.0f, r.right, r.bottom};
}

float readout_value_size(const Rect& r, std::string_view value) {
  // Characters, not bytes: a multi-byte sign counts once.
  std::size_t n = 0;
  for (unsigned char ch : value) n += (ch & 0xc0) != 0x80 ? 1 : 0;
  const float by_height = r.height() * 0.42f;
  // Counting at least 4 characters keeps short values from growing with the width. A 60 x 40 card
  // with "-12.3" allows 16.8 by height and 44 / (5 * 0.62) = 14.2 by width, so 14.2 wins.
  const float by_width = (r.width() - 16.0f) / (static_cast<float>(std::max<std::size_t>(n, 4)) * 0.62f);
  const float size = std::min(by_height, by_width);
  return std::isnan(size) ? 9.5f : std::clamp(size, 9.5f, 19.0f);
}

void paint_readout_card(Painter& p, const Rect& r, std::string_view title, std::string_view value,
                        Rgba value_colour) {
  p.rect_filled(r, 3.0f, fx_colour::kGraphBg);
  p.rect_stroke(r, 3.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
  label_at(p, r.left + 8.0f, r.top + 10.0f, Align2::left_centre(), title, fx_colour::kCaption);
  const float size = readout_value_size(r, value);
  mono_text(p, {r.left + 8.0f, r.bottom - size / 2.0f - 5.0f}, Align2::left_centre(), value, size, value_colour);
}

std::string format_seconds(double seconds) {
  std::string out = fixed_text(seconds, seconds < 10.0 ? 1 : 0);
  out += " s";
  return out;
}

std::vector<float> biquad_cascade_response(std::span<const FilterSection> sections, double sample_rate,
                                           std::span<const float> xs, const FreqAxis& axis) {
  std::vector<float> out(xs.size(), 0.0f);
  if (sections.empty() || xs.empty()) return out;
  std::vector<BiquadCoeffs> coeffs;
  coeffs.reserve(sections.size());
  for (const FilterSection& s : sections) {
    coeffs.push_back(design_biquad(s.kind, static_cast<float>(sample_rate), s.frequency, s.q, s.gain_db));
  }
  const double x_lo = axis.rect.left;
  const double width = axis.rect.width();
  const double ratio = axis.low > 0.0 ? axis.high / axis.low : 1.0;
  const double nyquist_limit = 0.49 * sample_rate;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double t = width != 0.0 ? (xs[i] - x_lo) / width : 0.0;
    // Equal pixel steps multiply the frequency by equal factors: from 20 to 20000 Hz, t = 0.5
    // gives 20 * sqrt(1000), about 632 Hz.
    const double f = std::min(axis.low * std::pow(ratio, t), nyquist_limit);
    const double w = 2.0 * std::numbers::pi * f / sample_rate;
    const double c1 = std::cos(w), s1 = std::sin(w);
    const double c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
    double db = 0.0;
    for (const BiquadCoeffs& k : coeffs) {
      // Numerator and denominator use the same sign for their sine terms; only squared magnitudes
      // follow, so that sign does not matter.
      const double nr = k.b0 + k.b1 * c1 + k.b2 * c2;
      const double ni = k.b1 * s1 + k.b2 * s2;
      const double dr = 1.0 + k.a1 * c1 + k.a2 * c2;
      const double di = k.a1 * s1 + k.a2 * s2;
      const double den = std::max(dr * dr + di * di, 1e-20);
      // Gains in series multiply, so their dB values add. The 1e-20 floor keeps log10 finite at a
      // perfect notch, holding one section to -200 dB.
      db += 10.0 * std::log10(std::max((nr * nr + ni * ni) / den, 1e-20));
    }
    out[i] = static_cast<float>(db);
  }
  return out;
}

KnobRowPlace knob_row_place(float xa, float xb, std::size_t n, float strip_top, float d, float row_height,
                            std::size_t row_index) {
  KnobRowPlace place;
  const float count = static_cast<float>(std::max<std::size_t>(n, 1));
  // For xa = 0, xb = 400, n = 3 and d = 40 the cap of 102 beats 133.3, and the centres fall at 98,
  // 200 and 302.
  place.spacing = std::min((xb - xa) / count, 62.0f + d);
  place.first_x = (xa + xb) / 2.0f - count * place.spacing / 2.0f + place.spacing / 2.0f;
  place.y = strip_top + 8.0f + row_height * static_cast<float>(row_index) + d / 2.0f + 2.0f;
  return place;
}

}  // namespace brovane
