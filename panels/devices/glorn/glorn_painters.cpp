/*
 * Turns parameter values into text and paints the knob, keyboard strip, waveform thumbnail and
 * logo mark. The painters work from their arguments alone and keep nothing between calls, apart
 * from a counter handed to the image painter for the mark. For waveforms, glorn_wave_mix turns a
 * wave number and shape into weights, and paint_wave_thumbnail samples them through
 * glorn_wave_value.
 */
#include "panels/devices/glorn/glorn_painters.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/numeric.hpp"
#include "panels/icons/arcs.hpp"
#include "panels/icons/glorn_mark.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/marks.hpp"

namespace brovane {

namespace {

constexpr float kGlornKnobPi = std::numbers::pi_v<float>;

// Atomic with relaxed reads: it is a plain count, and no other data depends on its order.
std::atomic<std::uint64_t> g_glorn_mark_decodes{0};

// The number with `decimals` places, rounded half away from zero; "+" before values that
// are not negative when signed.
std::string glorn_number(double v, int decimals, bool signed_text) {
  const double scale = std::pow(10.0, decimals);
  // Rounded here because printf would settle ties by its own rule. The sign is chosen from the
  // rounded value, so -0.04 with one decimal and a sign reads "+0.0".
  double r = round_half_away(v * scale) / scale;
  if (r == 0.0) r = 0.0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, signed_text && r >= 0.0 ? "+%.*f" : "%.*f", decimals, r);
  return buf;
}

// Maps 0..1 to a sweep of 270 degrees that leaves a gap at the bottom. With y pointing down, 0 is
// at the lower left, 0.5 straight up and 1 at the lower right.
float glorn_knob_angle(float position) { return 0.75f * kGlornKnobPi + std::clamp(position, 0.0f, 1.0f) * 1.5f * kGlornKnobPi; }

}  // namespace

// When the image cannot be painted, the two-argument overload draws the mark instead; it is not
// the three-argument function below, so nothing recurses.
void paint_glorn_mark_from(Ui& ui, Painter& p, const Rect& r, std::span<const std::uint8_t> png) {
  const std::string_view bytes{reinterpret_cast<const char*>(png.data()), png.size()};
  if (!paint_image_mark(ui, p, r, "glorn-mark-texture", bytes, &g_glorn_mark_decodes)) paint_glorn_mark(p, r);
}

void paint_glorn_mark(Ui& ui, Painter& p, const Rect& r) {
  const std::string_view png = embedded_glorn_mark_png();
  paint_glorn_mark_from(ui, p, r, {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
}

std::uint64_t glorn_mark_decodes() { return g_glorn_mark_decodes.load(std::memory_order_relaxed); }

std::string glorn_value_text(const ParamSpec& row, double value) {
  const std::string_view unit = row.unit;
  if (unit.empty()) return glorn_number(100.0 * value, 0, row.min < 0.0) + "%";
  if (unit == "Hz") return value >= 1000.0 ? glorn_number(value / 1000.0, 2, false) + " kHz" : glorn_number(value, 0, false) + " Hz";
  if (unit == "ms") {
    if (value >= 1000.0) return glorn_number(value / 1000.0, 2, false) + " s";
    return glorn_number(value, value < 10.0 ? 1 : 0, false) + " ms";
  }
  if (unit == "dB") return glorn_number(value, 1, true) + " dB";
  if (unit == "st") return glorn_number(value, 0, true) + " st";
  if (unit == "cents") return glorn_number(value, 0, true) + " ct";
  if (unit == "enum") {
    const auto index = glorn_param_row(row.id);
    const auto names = index ? glorn_enum_names(*index) : std::nullopt;
    if (!names || !std::isfinite(value)) return {};
    // Checked against the list while still a double, so a huge value cannot overflow the cast.
    // Negative values take the first name; those past the end give empty text.
    const double k = std::max(round_half_away(value), 0.0);
    if (k >= static_cast<double>(names->size())) return {};
    return std::string((*names)[static_cast<std::size_t>(k)]);
  }
  return glorn_number(value, 2, false);
}

// Painted from back to front: track, value arc, live dot, shadow, body, knurl, cap and pointer.
// value, zero and live_position are positions from 0 to 1, not parameter values.
void paint_glorn_knob(Painter& p, float x, float y, float size, float value, float zero, Rgba colour, bool hovered,
                      bool live, float live_position) {
  const float w = std::clamp(0.085f * size, 2.2f, 4.0f);
  const float R = size / 2.0f - w / 2.0f;
  const float B = R - w / 2.0f - 3.0f;
  const float a0 = 0.75f * kGlornKnobPi, a1 = 2.25f * kGlornKnobPi;
  p.polyline(arc_points(x, y, R, a0, a1, 68, 0, 68), Stroke{w, Rgba::hex(0x0a0807)});

  // The arc runs between zero and value in either direction, so a bipolar knob with zero at 0.5
  // fills left or right from the top.
  const float lo = glorn_knob_angle(std::min(value, zero)), hi = glorn_knob_angle(std::max(value, zero));
  if (hi - lo > 0.02f) {
    // Steps of at most 0.07 radians keep the arc smooth: a quarter of the sweep, 1.18 radians,
    // takes 17.
    const auto n = static_cast<std::uint32_t>(std::max(2.0f, std::ceil((hi - lo) / 0.07f)));
    const std::vector<Vec2> arc = arc_points(x, y, R, lo, hi, n, 0, n);
    p.polyline(arc, Stroke{w + 2.5f, at_alpha(colour, 40)});
    if (w - 0.6f > 0.0f) p.polyline(arc, Stroke{w - 0.6f, hovered ? lighten_toward_white(colour, 0.2f) : colour});
  }
  if (live) {
    const float a = glorn_knob_angle(live_position);
    p.circle_filled({x + R * std::cos(a), y + R * std::sin(a)}, 0.55f * w, Rgba::hex(0xf6bd5a));
  }
  p.circle_filled({x, y + 2.0f}, B + 1.0f, Rgba::premultiplied(0, 0, 0, 150));
  p.circle_filled({x, y}, B, Rgba::hex(hovered ? 0x3a312b : 0x2b2420));
  // Knurl: k radial ticks 1 px wide, one mesh of a quad per tick.
  const int k = std::clamp(static_cast<int>(1.6f * B), 14, 40);
  // Sized for the upper limit of k: 40 ticks with 4 vertices and 6 indices each. Raising that
  // limit means enlarging both arrays.
  std::array<MeshVertex, 160> knurl{};
  std::array<std::uint32_t, 240> knurl_index{};
  for (int i = 0; i < k; ++i) {
    const float a = 2.0f * kGlornKnobPi * static_cast<float>(i) / static_cast<float>(k);
    const Vec2 d{std::cos(a), std::sin(a)};
    const Vec2 n{-0.5f * d.y, 0.5f * d.x};
    const Vec2 in{x + (B - 2.4f) * d.x, y + (B - 2.4f) * d.y}, out{x + (B - 0.6f) * d.x, y + (B - 0.6f) * d.y};
    const auto v = static_cast<std::uint32_t>(4 * i);
    const Rgba tick = Rgba::hex(0x1a1512);
    knurl[v] = {{in.x + n.x, in.y + n.y}, tick};
    knurl[v + 1] = {{out.x + n.x, out.y + n.y}, tick};
    knurl[v + 2] = {{out.x - n.x, out.y - n.y}, tick};
    knurl[v + 3] = {{in.x - n.x, in.y - n.y}, tick};
    const std::uint32_t quad[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
    std::copy(quad, quad + 6, knurl_index.begin() + 6 * i);
  }
  // On a smaller body the inner ends of the ticks would pass the centre.
  if (B > 2.4f) {
    p.mesh(std::span<const MeshVertex>(knurl.data(), static_cast<std::size_t>(4 * k)),
           std::span<const std::uint32_t>(knurl_index.data(), static_cast<std::size_t>(6 * k)));
  }
  p.circle_filled({x, y}, B - 3.2f, Rgba::hex(hovered ? 0x332b26 : 0x251f1b));
  p.circle_stroke({x, y}, B - 3.2f, Stroke{1.0f, Rgba::hex(0x3f352e)});
  const float a = glorn_knob_angle(value);
  const Vec2 d{std::cos(a), std::sin(a)};
  const Vec2 outer{x + (B - 4.5f) * d.x, y + (B - 4.5f) * d.y};
  p.line_segment({x + 0.2f * B * d.x, y + 0.2f * B * d.y}, outer,
                 Stroke{std::clamp(0.05f * size, 1.6f, 2.6f), hovered ? Rgba::hex(0xffffff) : Rgba::hex(0xf1e7dc)});
  p.circle_filled(outer, std::clamp(0.045f * size, 1.5f, 2.8f), colour);
}

void paint_keyboard_strip(Painter& p, const Rect& r, int low, int high, bool highlight, int note, Rgba colour) {
  // Bits 1, 3, 6, 8 and 10 of the mask mark the black keys of an octave counted from C. The double
  // modulo keeps negative notes in 0..11, so -1 becomes 11.
  auto black = [](int n) { return ((1354 >> (((n % 12) + 12) % 12)) & 1) != 0; };
  std::vector<int> whites;
  // The wider counter lets the loop end even if high is the largest int.
  for (long long n = low; n <= high; ++n) {
    if (!black(static_cast<int>(n))) whites.push_back(static_cast<int>(n));
  }
  if (whites.empty()) return;
  const float kw = r.width() / static_cast<float>(whites.size());
  for (std::size_t i = 0; i < whites.size(); ++i) {
    const float x = r.left + static_cast<float>(i) * kw;
    const bool lit = highlight && whites[i] == note;
    const Rect key{x, r.top, x + kw - 1.0f, r.bottom};
    p.rect_filled(key, CornerRadii(0.0f, 0.0f, 3.0f, 3.0f), lit ? colour : Rgba::hex(0xcfc3b6));
    if (lit) p.rect_filled(key.expand(2.0f), 4.0f, at_alpha(colour, 63));
  }
  // Labels go on after the white keys, so the glow of a lit neighbour cannot cover them.
  for (std::size_t i = 0; i < whites.size(); ++i) {
    const int n = whites[i];
    if (((n % 12) + 12) % 12 != 0) continue;
    const bool lit = highlight && n == note;
    // Note 60 gives 5 - 1, so it is labelled C4.
    const int octave = static_cast<int>(std::floor(static_cast<double>(n) / 12.0)) - 1;
    const float x = r.left + (static_cast<float>(i) + 0.5f) * kw;
    mono_text(p, {x, r.bottom - 7.0f}, Align2::centre_centre(), "C" + std::to_string(octave), 8.0f,
              Rgba::hex(lit ? 0x0f0c0b : 0x6f6359));
  }
  // Black keys come last because they overlap two white ones. Each is found from the white key
  // just below it and centred on that key's right edge.
  for (std::size_t i = 0; i < whites.size(); ++i) {
    const long long n = static_cast<long long>(whites[i]) + 1;
    if (n > high || !black(static_cast<int>(n))) continue;
    const float x = r.left + static_cast<float>(i + 1) * kw - 0.3f * kw;
    const bool lit = highlight && n == note;
    p.rect_filled({x, r.top, x + 0.6f * kw, r.top + 0.6f * r.height()}, CornerRadii(0.0f, 0.0f, 2.0f, 2.0f),
                  lit ? colour : Rgba::hex(0x1c1714));
  }
}

float glorn_wave_value(const WaveMix& mix, float phase) {
  float v = 0.0f;
  if (mix.saw > 0.0f) v += mix.saw * (2.0f * phase - 1.0f);
  // Subtracting the mean keeps the pulse balanced around zero: a width of 0.3 gives 1.4 and -0.6,
  // and the final clamp trims the peak to 1.3.
  if (mix.pulse > 0.0f) v += mix.pulse * ((phase < mix.width ? 1.0f : -1.0f) - (2.0f * mix.width - 1.0f));
  if (mix.tri > 0.0f) v += mix.tri * (1.0f - 4.0f * std::fabs(phase - 0.5f));
  return std::clamp(v, -1.3f, 1.3f);
}

void paint_wave_thumbnail(Painter& p, const Rect& r, const WaveMix& mix, Rgba colour, bool animate) {
  std::array<Vec2, 97> pts{};
  const float mid = (r.top + r.bottom) / 2.0f;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const float a = static_cast<float>(i) / 96.0f;
    // Shows one and a half cycles, starting a quarter of the way in. The height factor 0.36 times
    // the limit of 1.3 is 0.468, so the curve stays inside r.
    const float x = 1.5f * a + 0.25f;
    const float phase = x - std::floor(x);
    pts[i] = {r.left + a * r.width(), mid - 0.36f * r.height() * glorn_wave_value(mix, phase)};
  }
  if (animate) p.polyline(pts, Stroke{4.0f, at_alpha(colour, 45)});
  if (colour.a > 0) p.polyline(pts, Stroke{1.6f, colour});
}

// Waves 3 to 5 are pulses whose width follows the shape around a base: for base 0.3, shape 1 gives
// 0.68 and shape 0 is held at 0.03. Negative wave numbers count as 0, and those above 5 use the
// morph below.
WaveMix glorn_wave_mix(int wave, double shape) {
  const float s = static_cast<float>(std::isfinite(shape) ? shape : 0.0);
  auto pulse = [s](float base) { return WaveMix{0.0f, 0.0f, 1.0f, std::clamp((s - 0.5f) * 0.76f + base, 0.03f, 0.97f)}; };
  switch (std::max(wave, 0)) {
    case 0: return {1.0f, 0.0f, 0.0f, 0.5f};
    case 1: return {0.5f, 0.5f, 0.0f, 0.5f};
    case 2: return {0.0f, 1.0f, 0.0f, 0.5f};
    case 3: return pulse(0.5f);
    case 4: return pulse(0.3f);
    case 5: return pulse(0.12f);
    default: break;
  }
  // The shape crosses from the first component to the second, then to the pulse, each over a third
  // of the range; 0.5 weighs the last two equally. The final third narrows the pulse from 0.5 to
  // 0.06.
  const float v = std::clamp(s, 0.0f, 1.0f);
  if (v < 1.0f / 3.0f) return {1.0f - 3.0f * v, 3.0f * v, 0.0f, 0.5f};
  if (v < 2.0f / 3.0f) {
    const float u = 3.0f * (v - 1.0f / 3.0f);
    return {0.0f, 1.0f - u, u, 0.5f};
  }
  return {0.0f, 0.0f, 1.0f, 0.5f - 1.32f * (v - 2.0f / 3.0f)};
}

}  // namespace brovane
