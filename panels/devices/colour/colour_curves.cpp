/*
 * Turns stage settings into lists of screen points, with no state kept between calls, so equal
 * inputs give equal pictures and the results can be cached. The builders share one scheme: a step
 * index becomes a position through ratio, a formula gives a value, and the value is held to a
 * range and scaled about a centre line. Screen y grows downwards, so values are subtracted from
 * that line. Counts taken from a width may be 0, which ratio turns into position 0 instead of a
 * division by zero.
 */
#include "panels/devices/colour/colour_curves.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/devices/colour/retro/retro_tape_response.hpp"
#include "engine/devices/colour/section_response.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// 32-bit xorshift (13, 17, 5); a draw is (x >> 8) 2^-23 - 1, in -1..1.
struct Xorshift {
  // Must not be 0, since shifts and xors would then give 0 for ever. The fixed seed makes each
  // picture repeat exactly.
  std::uint32_t x = 0x12345678u;
  float draw() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The top 24 bits fit a float exactly; 0x800000 gives 0 and the result stays below 1.
    return static_cast<float>(x >> 8) * 0x1p-23f - 1.0f;
  }
};

float sign_of(float v) { return static_cast<float>((v > 0.0f) - (v < 0.0f)); }

float mid_y(const Rect& r) { return (r.top + r.bottom) / 2.0f; }

// i / n, 0 when n is 0.
float ratio(std::size_t i, std::size_t n) {
  return n == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(n);
}

}  // namespace

std::size_t width_count(float width) {
  return width > 0.0f ? saturating_cast<std::size_t>(std::floor(width)) : 0;
}

std::vector<Vec2> retro_noise_curve(const Rect& v, float eff, int noise_type) {
  const std::size_t n = width_count(v.width());
  std::vector<Vec2> out(n);
  // The height never drops to nothing: eff 0 leaves a quarter of the full swing, and above 1 it
  // grows no more.
  const float amp = (std::min(eff, 1.0f) * 0.75f + 0.25f) * v.height() * 0.45f;
  const float cy = mid_y(v);
  // Draws run over -1..1, so about 3.5 % of the points are clicks at eff 0 and 7.5 % at eff 1.
  const float threshold = 0.93f - 0.08f * eff;
  const float cycles = noise_type == 3 ? 3.6f : 3.0f;
  Xorshift rng;
  for (std::size_t i = 0; i < n; ++i) {
    const float b = ratio(i, n);
    float d = 0.0f;
    switch (noise_type) {
      case 0: {
        // Separate statements fix the order of the draws. The third draw is taken only for a
        // click, at 0.5 to 1 of the swing; the other points stay within 0.08.
        const float u1 = rng.draw();
        const float u2 = rng.draw();
        d = u1 > threshold ? sign_of(u2) * (std::fabs(rng.draw()) * 0.5f + 0.5f) : 0.08f * u2;
        break;
      }
      case 1: d = 0.45f * rng.draw(); break;
      default: {
        const float e = kTwoPi * b * cycles;
        // The three weights add up to 0.97, so the sum can't leave -1..1.
        d = 0.6f * std::sin(e) + 0.25f * std::sin(2.0f * e) + 0.12f * std::sin(3.0f * e);
        break;
      }
    }
    out[i] = {v.left + b * v.width(), cy - d * amp};
  }
  return out;
}

std::vector<Vec2> retro_wobble_curve(const Rect& v, float eff, float rate_hz, float norm) {
  const std::size_t n = 4 * width_count(v.width());
  std::vector<Vec2> out(n + 1);
  const float cy = mid_y(v);
  const float swing = 0.45f * v.height();
  const float scale = norm != 0.0f ? eff / norm : 0.0f;
  for (std::size_t i = 0; i <= n; ++i) {
    const float t = 2.5f * ratio(i, n);
    // The wow part grows with its rate, the flutter part doesn't. At 0.5 Hz they reach about 14.1
    // and 6.9, together 21, which is 0.7 of the swing for eff 1 and norm 30.
    const float w = std::cos(kTwoPi * rate_hz * t) * 16.33628f * 1.731f * rate_hz + std::cos(39.584068f * t) * 6.852002f;
    out[i] = {v.left + 0.25f * static_cast<float>(i), cy - swing * std::clamp(w * scale, -1.0f, 1.0f)};
  }
  return out;
}

std::vector<Vec2> retro_distort_curve(const Rect& v, float eff) {
  constexpr std::size_t kPoints = 61;
  std::vector<Vec2> out(kPoints);
  // Drive rises with the square of eff, from 1 to 13, and the make-up lowers the result: at eff 1
  // it is about 0.146, so the curve is steep in the middle and flat near 0.15. At eff 0 only the
  // straight line is left.
  const float g = 12.0f * eff * eff + 1.0f;
  const float makeup = std::pow(g, -0.75f);
  const float cx = (v.left + v.right) / 2.0f;
  const float cy = mid_y(v);
  for (std::size_t i = 0; i < kPoints; ++i) {
    const float x = static_cast<float>(i) * 2.0f / 60.0f - 1.0f;
    const float y = std::clamp(std::tanh(g * x) * eff * makeup + (1.0f - eff) * x, -1.1f, 1.1f);
    out[i] = {cx + 0.45f * v.width() * x, cy - 0.42f * v.height() * y};
  }
  return out;
}

std::vector<Vec2> retro_digital_curve(const Rect& v, float eff, float bits, float rate_hz) {
  const std::size_t n = width_count(v.width());
  std::vector<Vec2> out(n + 1);
  const float levels = std::exp2(bits - 1.0f);
  // Samples per held step, at least one: 12000 Hz gives 4. Rates under 100 Hz count as 100, a hold
  // of 480, longer than the 96 samples shown.
  const float hold = std::max(48000.0f / std::max(rate_hz, 100.0f), 1.0f);
  const float cy = mid_y(v);
  const float swing = 0.45f * v.height();
  for (std::size_t i = 0; i <= n; ++i) {
    const float s = ratio(i, n) * 96.0f;
    const float held = std::floor(s / hold) * hold;
    // With 4 bits there are 8 steps per unit. At s = 10 and a hold of 4 the sine is read at 8,
    // giving 0.779, which rounds to 6 / 8 = 0.75; the clean sine there is 0.869. eff then mixes
    // the two.
    const float q = std::round(std::sin(kTwoPi * held / 48.0f) * 0.9f * levels) / levels;
    const float clean = 0.9f * std::sin(kTwoPi * s / 48.0f);
    out[i] = {v.left + static_cast<float>(i), cy - swing * (q * eff + (1.0f - eff) * clean)};
  }
  return out;
}

std::vector<Vec2> retro_magnetic_curve(const Rect& v, float eff) {
  const std::size_t n = width_count(v.width());
  std::vector<Vec2> out(n + 1);
  const std::array<BiquadCoeffs, 2> tape = retro_tape_sections(eff);
  const float cy = mid_y(v);
  const float swing = 0.45f * v.height();
  for (std::size_t i = 0; i <= n; ++i) {
    // Equal steps in x are equal ratios: halfway across is about 632 Hz.
    const double f = 20.0 * std::pow(1000.0, static_cast<double>(ratio(i, n)));
    const float d = std::clamp(static_cast<float>(retro_tape_response_db(tape, f)) / 12.0f, -1.0f, 1.0f);
    out[i] = {v.left + static_cast<float>(i), cy - swing * d};
  }
  return out;
}

// NaN is drawn as 0 dB. Holding 2 dB past the range lets a curve run out of the plot without going
// far off: with range 6, +10 dB is drawn at +8.
float TubeEqGraph::y_of(double db) const {
  const double held = std::isnan(db) ? 0.0 : std::clamp(db, -(range + 2.0), range + 2.0);
  return y0 - static_cast<float>(held) * per_db;
}

// Not held to the axis, so an x beyond the plot gives a frequency beyond its ends. Halfway between
// 16 and 24000 Hz is about 620.
double TubeEqGraph::freq_at(float x) const {
  const float span = x_right - x_left;
  const double t = span != 0.0f ? (x - x_left) / span : 0.0;
  return f_low * std::pow(static_cast<double>(f_high) / f_low, t);
}

float TubeEqGraph::x_of(double f) const {
  const double span = std::log(static_cast<double>(f_high) / f_low);
  // Equal ends give a span of 0, and a zero or negative end may give infinity or NaN; both fall
  // back to the left edge.
  if (!(span != 0.0) || !std::isfinite(span)) return x_left;
  return x_left + (x_right - x_left) * static_cast<float>(std::log(std::max(f, 1.0) / f_low) / span);
}

TubeEqCurves tube_eq_curves(const TubeEqGraph& g, float x_from, float x_to, std::size_t count) {
  TubeEqCurves c;
  const std::size_t n = count + 1;
  c.total.resize(n);
  c.low.resize(n);
  c.high.resize(n);
  c.zero.resize(n);
  const std::span<const BiquadCoeffs> low(g.sections.data(), 2);
  const std::span<const BiquadCoeffs> high(g.sections.data() + 2, 2);
  const float zero = g.y_of(0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = x_from + (x_to - x_from) * ratio(i, count);
    const double f = g.freq_at(x);
    const double lo = cascade_db(low, g.rate, f);
    const double hi = cascade_db(high, g.rate, f);
    c.low[i] = {x, g.y_of(lo)};
    c.high[i] = {x, g.y_of(hi)};
    // Sections in series add in dB. The sum is taken before y_of limits it: with range 6, +10 and
    // -5 give +5, while adding the limited values would give +3.
    c.total[i] = {x, g.y_of(lo + hi)};
    c.zero[i] = {x, zero};
  }
  return c;
}

Vec2 SaturatorAxes::at(float in, float out) const {
  return {cx + in * sx, cy + 6.0f - std::clamp(out, -1.25f, 1.25f) * sy};
}

std::vector<Vec2> saturator_identity_line(const SaturatorAxes& a) {
  std::vector<Vec2> out(101);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float b = static_cast<float>(i) / 50.0f - 1.0f;
    out[i] = a.at(b, b);
  }
  return out;
}

std::vector<Vec2> saturator_transfer_curve(const SaturatorTransfer& t, const SaturatorAxes& a) {
  std::vector<Vec2> out(201);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float b = static_cast<float>(i) / 100.0f - 1.0f;
    out[i] = a.at(b, t(b));
  }
  return out;
}

std::vector<Vec2> saturator_level_segment(const SaturatorTransfer& t, const SaturatorAxes& a, float level) {
  std::vector<Vec2> out(41);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The points lie on the curve of saturator_transfer_curve when the axes are the same. A level
    // of 0 puts all of them on one spot.
    const float b = (static_cast<float>(i) / 20.0f - 1.0f) * level;
    out[i] = a.at(b, t(b));
  }
  return out;
}

// A box 116 high gives 42 points for 1.6, so a value of 1 lies 26.25 above the centre line.
float saturator_wave_y(const Rect& box, float v) {
  const float half = box.height() / 2.0f;
  return mid_y(box) + 8.0f - (half - 16.0f) * std::clamp(v, -1.6f, 1.6f) / 1.6f;
}

SaturatorWaves saturator_waves(const SaturatorTransfer& t, const Rect& box, std::size_t count, float amplitude) {
  SaturatorWaves w;
  w.input.resize(count + 1);
  w.output.resize(count + 1);
  // Guards the division below; zero, negative and NaN amplitudes count as 1.
  const float a = amplitude > 0.0f ? amplitude : 1.0f;
  for (std::size_t i = 0; i <= count; ++i) {
    const float c = ratio(i, count);
    const float s = std::sin(kTwoPi * 2.0f * c);
    const float x = box.left + box.width() * c;
    w.input[i] = {x, saturator_wave_y(box, s)};
    // Dividing by the amplitude brings a quiet sine back to full size, so the two waves differ by
    // what the curve does and not by level.
    w.output[i] = {x, saturator_wave_y(box, t(s * a) / a)};
  }
  return w;
}

}  // namespace brovane
