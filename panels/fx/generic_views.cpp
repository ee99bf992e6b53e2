/*
 * Draws the graph under an effect's controls, with one function per kind of effect.
 * draw_generic_view checks the editor and the plot area, then picks the function by plugin id.
 * Each function computes its curve from the current parameter values, and those given a tap add
 * live marks from its readouts when the frame is live. What a readout index means depends on the
 * effect: index 0 is a band level in one view and a cutoff in another. Apart from one fixed
 * frequency table, nothing is kept between draws.
 */
#include "panels/fx/generic_views.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/devices/zarv/fx/dist_shape.hpp"
#include "engine/devices/zarv/voice/filter_response.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "engine/tempo/tempo_map.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr float kGenericViewsPi = std::numbers::pi_v<float>;
constexpr Rgba kGenericViewsZeroLine = Rgba::hex(0x3a3e45);
constexpr Rgba kGain = Rgba::hex(0x58b98a);
constexpr Rgba kGenericViewsWhite = Rgba::hex(0xffffff);

// The fallback covers a missing tap; the index is passed on unchecked.
float readout(const MeterTap* tap, std::size_t i, float fallback) {
  return tap != nullptr ? tap->level(i) : fallback;
}

// Dereferences the editor without a test and relies on draw_generic_view having turned a null one
// away.
double param(const FxPanelContext& ctx, std::string_view id) { return ctx.ctx->get_param(id); }

// The result is not limited to any table size, so a caller that indexes an array with it must
// bound it first, as bar_view does.
std::uint32_t unsigned_param(const FxPanelContext& ctx, std::string_view id) {
  return saturating_cast<std::uint32_t>(param(ctx, id));
}

// Sits in the band between the view's top edge and the plot, which generic_fx_panel makes 22 px
// high.
void caption(Painter& p, const GenericViewFrame& f, std::string_view text) {
  label_at(p, f.view.left + 8.0f, f.view.top + 10.0f, Align2::left_centre(), text, fx_colour::kCaption);
}

// ---- "ott": gain against level per band.
void squash_view(const FxPanelContext& ctx, Painter& p, const GenericViewFrame& f, const MeterTap* tap) {
  constexpr std::array<std::string_view, 3> kNames = {"LOW", "MID", "HIGH"};
  constexpr std::array<Rgba, 3> kColours = {Rgba::hex(0xd46a6a), Rgba::hex(0xe3a545), Rgba::hex(0x4fb3c8)};
  const Rect& pr = f.plot;
  const float amount = static_cast<float>(param(ctx, "amount"));
  const float cw = pr.width() / 3.0f;
  const float mid = (pr.top + pr.bottom) / 2.0f;
  const float h = pr.height();
  // One point per dB, from -80 to 0 inclusive.
  std::vector<Vec2> pts(81);
  for (std::size_t k = 0; k < 3; ++k) {
    const float x0 = pr.left + static_cast<float>(k) * cw;
    const float x1 = x0 + cw - 12.0f;
    p.line_segment({x0, mid}, {x1, mid}, Stroke{1.0f, kGenericViewsZeroLine});
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const float level = -80.0f + static_cast<float>(i);
      // Upward gain starts below -34 dB at 0.6 dB per dB and is capped at 18; the first factor
      // fades it out between -60 and -80 dB so that near silence is not lifted. At -50 dB this
      // gives 16 * 0.6 = 9.6 dB, at -80 dB nothing.
      const float up = std::clamp((level + 80.0f) / 20.0f, 0.0f, 1.0f) * std::min(std::max(-34.0f - level, 0.0f) * 0.6f, 18.0f);
      // Downward gain starts above -16 dB and reaches -12 dB at full level. Between -34 and -16 dB
      // both parts are zero and the curve lies on the middle line.
      const float down = -0.75f * std::max(level + 16.0f, 0.0f);
      const float g = (up + down) * amount;
      // 18 dB of gain spans half the plot height, and the live bar below uses the same scale.
      pts[i] = {x0 + (x1 - x0) * (level + 80.0f) / 80.0f, mid - (g / 18.0f) * h / 2.0f};
    }
    p.polyline(pts, Stroke{1.5f, at_alpha(kColours[k], 178)});
    if (f.live) {
      const float level = std::clamp(readout(tap, k, 0.0f), -80.0f, 0.0f);
      const float gain = readout(tap, 3 + k, 0.0f);
      const float x = x0 + (x1 - x0) * (level + 80.0f) / 80.0f;
      const float y = mid - (gain / 18.0f) * h / 2.0f;
      // Screen y grows downwards and the gain has either sign, so the two ends are sorted to keep
      // the rectangle's top above its bottom.
      p.rect_filled({x - 5.0f, std::min(mid, y), x + 5.0f, std::max(mid, y)}, 2.0f, gain >= 0.0f ? kGain : fx_colour::kLaneGr);
      std::string text;
      append_fixed_signed(text, gain, 1);
      text += " dB";
      mono_text(p, {x1, pr.top + 6.0f}, Align2::right_centre(), text, 10.0f, fx_colour::kPrimary);
    }
    label_at(p, x0, pr.top + 6.0f, Align2::left_centre(), kNames[k], kColours[k]);
  }
  caption(p, f, "GAIN AGAINST LEVEL PER BAND  \u00b7  UP LIFTS QUIET DETAIL, DOWN SQUEEZES PEAKS");
}

// ---- "pump" and "gater": the level over one bar.
constexpr std::array<double, 16> kBeatsPerStep = {16.0, 16.0, 8.0, 4.0, 2.0, 4.0 / 3.0, 1.5, 1.0,
                                                  2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0, 0.125};
// Bit 0 is the first step, so each literal reads from right to left: 0b1100110011001100 keeps
// steps 0 and 1 shut and opens 2 and 3.
constexpr std::array<std::uint16_t, 8> kGatePatterns = {
    0b0101010101010101, 0b1111111111111111, 0b1100110011001100, 0b1101110111011101,
    0b0100100101001001, 0b0110101101101011, 0b1110010110101101, 0b0101011110110111,
};

// Maps the position in a cycle, 0 to 1, to a level where 1 is untouched and 0 fully ducked. The
// position must not exceed 1, since shape 3 would then raise a negative number to a fractional
// power and give NaN; bar_view clamps it. Shape numbers above 5 share the cosine.
float pump_shape(std::uint32_t shape, float f) {
  switch (shape) {
    case 0: return std::pow(std::min(1.6f * f, 1.0f), 1.6f);
    case 1: return std::clamp((f - 0.3f) * 4.0f, 0.0f, 1.0f);
    case 2: return f * f;
    case 3: return std::pow(1.0f - f, 1.5f);
    case 4: {
      const float s = std::sin(kGenericViewsPi * f);
      return s * s;
    }
    case 5: return f < 0.5f ? 1.0f : 0.0f;
    default: return 0.5f + 0.5f * std::cos(2.0f * kGenericViewsPi * f);
  }
}

// Samples one four-beat bar at 601 points. The gater looks up an open or shut step, the pump
// evaluates its shape, and both leave a gain between 1 - depth and 1 when the depth lies in 0 to
// 1.
void bar_view(const FxPanelContext& ctx, Painter& p, const GenericViewFrame& f, const MeterTap* tap, bool gater) {
  const Rect& pr = f.plot;
  const Rect& v = f.view;
  const float depth = static_cast<float>(param(ctx, "depth"));
  const std::uint32_t index = unsigned_param(ctx, gater ? "pattern" : "shape");
  // Keeps the table index in bounds; entry 0 is therefore not used.
  const std::uint32_t rate = std::clamp<std::uint32_t>(unsigned_param(ctx, "rate"), 1, 15);
  // Cycles in the bar: rate 7 is one beat per step and gives 4, while rate 1 is 16 beats and gives
  // 0.25, so just the first quarter of a cycle is seen.
  const double steps = 4.0 / kBeatsPerStep[rate];
  // The pump's readout 1 acts as a flag for a sidechain key. The drawn shape is then dimmed,
  // leaving the live dot to show the level.
  const bool following = !gater && tap != nullptr && f.live && tap->level(1) > 0.5f;
  caption(p, f, following ? "LEVEL  \u00b7  FOLLOWING THE SIDECHAIN KEY" : "LEVEL OVER ONE BAR");
  for (int j = 0; j <= 4; ++j) {
    const float x = pr.left + static_cast<float>(j) * pr.width() / 4.0f;
    p.line_segment({x, v.top}, {x, v.bottom}, Stroke{1.0f, fx_colour::kStrongGrid});
  }
  const std::uint16_t pattern = kGatePatterns[std::min<std::uint32_t>(index, 7)];
  std::vector<Vec2> pts(601);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double u = static_cast<double>(i) / 600.0;
    // The factor just below 1 keeps the last point inside the last step. At 4 steps it lands on
    // 3.9996; a full 4.0 would wrap to the start of a new cycle and draw a jump at the right edge.
    const double e = u * 0.9999 * steps;
    const float frac = std::clamp(static_cast<float>(e - std::floor(e)), 0.0f, 1.0f);
    float gain;
    if (gater) {
      // Patterns are 16 steps long and repeat: at rate 15 the bar holds 32 steps and the pattern
      // runs twice.
      const auto step = static_cast<std::uint32_t>(e) % 16;
      const bool open = (pattern >> step) & 1u;
      // An open step sounds for the first 80 % of its length, so neighbouring open steps still
      // show a gap.
      gain = open && frac < 0.8f ? 1.0f : 1.0f - depth;
    } else {
      // Depth scales the distance from full level: a shape value of 0 at depth 0.75 leaves a gain
      // of 0.25.
      gain = 1.0f - (1.0f - pump_shape(index, frac)) * depth;
    }
    pts[i] = {pr.left + static_cast<float>(u) * pr.width(), pr.bottom - gain * pr.height()};
  }
  fill_under_curve(p, pts, pr.bottom, at_alpha(f.accent, following ? 20 : 71), at_alpha(f.accent, 7));
  p.polyline(pts, Stroke{2.0f, following ? at_alpha(f.accent, 89) : f.accent});
  if (f.live && ctx.musical) {
    const FxContext& m = *ctx.musical;
    const TempoMap map = build_tempo_map(m.tempo, m.time_signature_num, m.time_signature_den, m.tempo_points,
                                         m.meter_changes);
    // Four beats to the bar, as in the step count above, so that the playhead lines up with the
    // curve. Beat 6.5 is 1.625 bars and puts the line at 62.5 % of the width.
    const double bars = seconds_to_beat(map, ctx.position_s) / 4.0;
    const float x = pr.left + pr.width() * static_cast<float>(bars - std::floor(bars));
    p.line_segment({x, v.top}, {x, v.bottom}, Stroke{1.0f, Rgba::premultiplied(0x7f, 0x7f, 0x7f, 0x7f)});
    const float g = std::clamp(readout(tap, 0, 0.0f), 0.0f, 1.0f);
    p.circle_filled({x, pr.bottom - pr.height() * g}, 4.0f, kGenericViewsWhite);
  }
}

// ---- "shifter": where the partials go.
void shifter_view(const FxPanelContext& ctx, Painter& p, const GenericViewFrame& f) {
  const Rect& pr = f.plot;
  const Rect& v = f.view;
  const float shift = static_cast<float>(param(ctx, "shift_hz"));
  const bool ring = param(ctx, "mode") > 0.5;
  auto x_of = [&](float hz) { return pr.left + std::clamp(hz / 2400.0f, 0.0f, 1.0f) * pr.width(); };
  for (int hz = 0; hz <= 2400; hz += 400) {
    const float x = x_of(static_cast<float>(hz));
    p.line_segment({x, v.top}, {x, v.bottom}, Stroke{1.0f, fx_colour::kWeakGrid});
    mono_text(p, {x + 3.0f, v.bottom - 8.0f}, Align2::left_centre(), format_hz(hz), 9.0f, fx_colour::kCaption);
  }
  const Rgba input = Rgba::premultiplied(0x43, 0x48, 0x50, 0x99);
  for (int j = 1; j <= 10; ++j) {
    const float hz = 200.0f * static_cast<float>(j);
    // Heights fall with the square root of the partial's number, so the fourth is half as tall as
    // the first. The moved copy keeps the height of its source.
    const float top = pr.bottom - 0.8f * pr.height() / std::sqrt(static_cast<float>(j));
    p.line_segment({x_of(hz), pr.bottom}, {x_of(hz), top}, Stroke{2.0f, input});
    const float outs[2] = {hz + shift, hz - shift};
    // Ring mode uses both the sum and the difference; otherwise just the sum is drawn, and a
    // negative shift moves partials down.
    for (int k = 0; k < (ring ? 2 : 1); ++k) {
      const float o = outs[k];
      // Results off the axis are skipped because x_of clamps and would pile them up at the edges:
      // with a shift of -300 Hz the 200 Hz partial vanishes and the 400 Hz one goes to 100.
      // Written as a negation, the test also drops NaN.
      if (!(o > 0.0f && o < 2400.0f)) continue;
      p.line_segment({x_of(o), pr.bottom}, {x_of(o), top}, Stroke{2.5f, f.accent});
      p.circle_filled({x_of(o), top}, 3.0f, f.accent);
    }
  }
  caption(p, f, ring ? "RING MODULATION: EVERY PARTIAL SPLITS IN TWO  \u00b7  GREY = IN"
                     : "EVERY PARTIAL MOVES BY THE SAME HZ  \u00b7  GREY = IN");
}

// ---- "shimmer": the tail's decay and the pitched halo.
void shimmer_view(const FxPanelContext& ctx, Painter& p, const GenericViewFrame& f, const MeterTap* tap) {
  const Rect& pr = f.plot;
  const Rect& v = f.view;
  // The decay time is a divisor further down, so it is kept above zero.
  const double decay = std::max(param(ctx, "decay_s"), 1e-3);
  const double amount = param(ctx, "shimmer");
  const bool frozen = param(ctx, "freeze") > 0.5;
  // Shows 30 % more than the decay time and at least 4 s. A 10 s decay gives a 13 s span and, with
  // the whole-second step below, grid lines every 3 s.
  const double span = std::max(1.3 * decay, 4.0);
  auto x_of = [&](double t) { return pr.left + pr.width() * static_cast<float>(t / span); };
  auto y_of = [&](double db) { return pr.top + pr.height() * std::clamp(static_cast<float>(db / -60.0), 0.0f, 1.0f); };
  const double step = std::max(std::ceil(span / 6.0), 1.0);
  for (double t = 0.0; t <= span; t += step) {
    const float x = x_of(t);
    p.line_segment({x, v.top}, {x, v.bottom}, Stroke{1.0f, fx_colour::kWeakGrid});
    std::string text = fixed_text(t, 0);
    text += " s";
    mono_text(p, {x + 3.0f, v.bottom - 8.0f}, Align2::left_centre(), text, 9.0f, fx_colour::kCaption);
  }
  std::vector<Vec2> pts(101);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double t = span * static_cast<double>(i) / 100.0;
    // The tail falls 60 dB over the decay time, so it meets the plot's bottom at t = decay. A
    // frozen tail is a flat line at the top.
    pts[i] = {x_of(t), y_of(frozen ? 0.0 : -60.0 * t / decay)};
  }
  fill_under_curve(p, pts, pr.bottom, at_alpha(f.accent, 63), at_alpha(f.accent, 5));
  p.polyline(pts, Stroke{2.0f, f.accent});
  if (amount > 0.0 && !frozen) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const double t = span * static_cast<double>(i) / 100.0;
      // The halo runs parallel to the tail but lower. A smaller amount pushes it down by up to 24
      // dB, and a further 14 dB fades away with time, so it swells in late. At amount 0.5 it
      // starts at -12 - 14 = -26 dB.
      const double db = -24.0 * (1.0 - amount) - 60.0 * t / decay - 14.0 * std::exp(-4.0 * t / decay);
      pts[i] = {x_of(t), y_of(db)};
    }
    p.polyline(pts, Stroke{1.5f, Rgba::premultiplied(0xb2, 0xb2, 0xb2, 0xb2)});
  }
  if (f.live) {
    // The level as dB below full scale, on the same 60 dB scale as the curve: 0.1 gives 20 and
    // puts the bar's top a third of the way down. The floor avoids the logarithm of zero, and a
    // missing tap gives the same 140, an empty bar.
    const float a = tap != nullptr ? -20.0f * std::log10(std::max(tap->level(0), 1e-7f)) : 140.0f;
    const float y = pr.top + pr.height() * std::clamp(a / 60.0f, 0.0f, 1.0f);
    const bool shimmering = tap != nullptr && tap->level(1) > 0.5f;
    p.rect_filled({v.right - 10.0f, y, v.right - 5.0f, pr.bottom}, 2.0f,
                  shimmering ? Rgba::hex(0x4fb3c8) : Rgba::hex(0x4cb87c));
  }
  caption(p, f, frozen ? "FROZEN: THE TAIL IS HELD" : "TAIL DECAY  \u00b7  WHITE = THE PITCHED-UP HALO");
}

// ---- "autowah": the span the filter travels.
constexpr std::size_t kWahPoints = 141;

// Shades the band between the lowest and highest cutoff and draws the filter's response at both
// ends, plus the response at the cutoff in readout 0 when there is one.
void autowah_view(const FxPanelContext& ctx, Painter& p, const GenericViewFrame& f, const MeterTap* tap) {
  const Rect& pr = f.plot;
  const Rect& v = f.view;
  const float low = static_cast<float>(param(ctx, "low_hz"));
  const float range = static_cast<float>(param(ctx, "range"));
  const float res = static_cast<float>(param(ctx, "res"));
  const std::uint64_t type = param(ctx, "type") > 0.5 ? zarv::kLp12 : zarv::kBandPass;
  // The range is in octaves: 200 Hz with a range of 3 reaches 1600 Hz. A negative range would put
  // this below the low end, which is why the shaded band sorts its edges.
  const float high = low * std::exp2(range);
  const FreqAxis axis{v, 16.0, 24000.0};
  paint_freq_grid(axis, p);
  const float xa = axis.x_of(low);
  const float xb = axis.x_of(high);
  p.rect_filled({std::min(xa, xb), v.top, std::max(xa, xb), v.bottom}, 0.0f, at_alpha(f.accent, 17));
  // 20 Hz to 20 kHz; the same points for every curve.
  static const std::array<float, kWahPoints> kHz = [] {
    std::array<float, kWahPoints> hz{};
    for (std::size_t i = 0; i < kWahPoints; ++i) {
      // Evenly spaced in pitch: point 0 is 20 Hz, point 70 about 632 Hz and point 140 is 20 kHz.
      hz[i] = static_cast<float>(20.0 * std::pow(1000.0, static_cast<double>(i) / 140.0));
    }
    return hz;
  }();
  std::array<float, kWahPoints> xs{};
  for (std::size_t i = 0; i < kWahPoints; ++i) xs[i] = axis.x_of(kHz[i]);
  std::array<Vec2, kWahPoints> pts{};
  // Every call overwrites the same point array and returns a view of it, so a curve has to be
  // drawn before the next one is requested.
  auto curve = [&](float cutoff) {
    const zarv::ZarvFilterSettings s{type, cutoff, res, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < kWahPoints; ++i) {
      const float r = zarv::zarv_filter_response(s, 48000.0f, kHz[i]);
      // The plot runs from -36 at the bottom to +24 at the top, which puts a response of 0 at 60 %
      // of the height.
      pts[i] = {xs[i], pr.bottom - pr.height() * std::clamp((r + 36.0f) / 60.0f, 0.0f, 1.0f)};
    }
    return std::span<const Vec2>(pts);
  };
  p.polyline(curve(low), Stroke{1.2f, at_alpha(f.accent, 127)});
  p.polyline(curve(high), Stroke{1.2f, at_alpha(f.accent, 127)});
  const float now = tap != nullptr ? tap->level(0) : 0.0f;
  // A readout of 20 or less is not taken as a cutoff, so an idle tap draws no white curve.
  if (f.live && tap != nullptr && now > 20.0f) {
    const std::span<const Vec2> c = curve(now);
    fill_under_curve(p, c, pr.bottom, Rgba::premultiplied(0x23, 0x23, 0x23, 0x23),
                     Rgba::premultiplied(0x02, 0x02, 0x02, 0x02));
    p.polyline(c, Stroke{2.0f, kGenericViewsWhite});
  }
  caption(p, f, "THE FILTER'S TRAVEL  \u00b7  WHITE = NOW");
}

// ---- "distortion": the transfer curve and the part of it in use.
constexpr std::size_t kTransferPoints = 201;
// An odd count puts the middle point exactly on zero input.
constexpr std::size_t kUsedPoints = 61;

// Plots output against input from -1 to 1 around the plot's centre, with the untouched signal as a
// diagonal. The area between the two shows how far the shaper departs from it.
void distortion_view(const FxPanelContext& ctx, Painter& p, const GenericViewFrame& f, const MeterTap* tap) {
  const Rect& pr = f.plot;
  const std::uint64_t type = saturating_cast<std::uint64_t>(param(ctx, "type"));
  const float drive = static_cast<float>(param(ctx, "drive_db"));
  const float mix = static_cast<float>(param(ctx, "mix"));
  const float s = std::min(pr.width(), pr.height());
  const Vec2 c = pr.center();
  const float hw = 0.8f * s;
  const float hh = 0.5f * s;
  // Outputs are cut at 1.1, slightly past full scale, so that overshoot stays visible without
  // running off the graph.
  auto at = [&](float x, float y) { return Vec2{c.x + x * hw, c.y - std::clamp(y, -1.1f, 1.1f) * hh}; };
  // Includes the dry share, so the curve shows what leaves the device: at mix 0.5 it lies halfway
  // between the shaper and the diagonal.
  auto shaped = [&](float x) { return mix * zarv::shape_transfer(type, x, drive) + (1.0f - mix) * x; };
  p.line_segment({c.x - hw, c.y}, {c.x + hw, c.y}, Stroke{1.0f, fx_colour::kStrongGrid});
  p.line_segment({c.x, c.y - hh}, {c.x, c.y + hh}, Stroke{1.0f, fx_colour::kStrongGrid});
  std::array<Vec2, kTransferPoints> diagonal{};
  std::array<Vec2, kTransferPoints> curve{};
  for (std::size_t i = 0; i < kTransferPoints; ++i) {
    const float x = static_cast<float>(i) / 100.0f - 1.0f;
    // Both arrays share the same x at each index, which pairs their points for the fill.
    diagonal[i] = at(x, x);
    curve[i] = at(x, shaped(x));
  }
  fill_between_curves(p, curve, diagonal, at_alpha(f.accent, 40));
  p.polyline(diagonal, Stroke{1.0f, kGenericViewsZeroLine});
  p.polyline(curve, Stroke{2.0f, f.accent});
  if (f.live && tap != nullptr) {
    const float level = std::clamp(tap->level(0), 0.0f, 1.0f);  // NaN stays NaN and fails the test below
    // About -50 dB; below that the white stretch would shrink to a dot at the centre.
    if (level > 0.003f) {
      std::array<Vec2, kUsedPoints> used{};
      for (std::size_t i = 0; i < kUsedPoints; ++i) {
        // Runs from -level to +level: at level 0.5 the points go from -0.5 through 0 at index 30
        // to 0.5.
        const float x = (static_cast<float>(i) / 30.0f) * level - level;
        used[i] = at(x, shaped(x));
      }
      p.polyline(used, Stroke{3.0f, kGenericViewsWhite});
    }
  }
  caption(p, f, "TRANSFER CURVE  \u00b7  WHITE = THE PART THE SIGNAL IS USING");
}

}  // namespace

// The list must match the branches of draw_generic_view, where an id without a branch draws
// nothing.
bool has_generic_view(std::string_view id) {
  return id == "ott" || id == "pump" || id == "gater" || id == "shifter" || id == "shimmer" || id == "autowah" ||
         id == "distortion";
}

void draw_generic_view(const FxPanelContext& ctx, Painter& p, std::string_view id, const GenericViewFrame& frame,
                       const MeterTap* tap) {
  // The views read parameters through the editor and scale everything by the plot's size, so
  // neither may be missing.
  if (ctx.ctx == nullptr || frame.plot.is_empty()) return;
  if (id == "ott") {
    squash_view(ctx, p, frame, tap);
  } else if (id == "pump" || id == "gater") {
    bar_view(ctx, p, frame, tap, id == "gater");
  } else if (id == "shifter") {
    shifter_view(ctx, p, frame);
  } else if (id == "shimmer") {
    shimmer_view(ctx, p, frame, tap);
  } else if (id == "autowah") {
    autowah_view(ctx, p, frame, tap);
  } else if (id == "distortion") {
    distortion_view(ctx, p, frame, tap);
  }
}

}  // namespace brovane
