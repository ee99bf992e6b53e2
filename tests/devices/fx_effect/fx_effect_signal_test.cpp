// The effect-unit devices measured on signals through their processors: the shifter's
// sidebands, the three-band squash at no amount and against a per-frame model at full
// amount, the auto-wah held still against its band-pass, the distortion's clip and crush
// against their chains, the gate's and pump's gains against models of their smoothing,
// the shimmer's decay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/dsp/biquad.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/devices/reverb/reverb_fixture.hpp"

namespace brovane::fx_effect_signal_test {
namespace {

using namespace device_test;

constexpr double kRate = 48000.0;

// Amplitude of the `hz` component over the last `window` frames (Hann window).
double tone_amplitude(const std::vector<float>& x, double hz, std::size_t window = 24000) {
  std::complex<double> acc = 0.0, norm = 0.0;
  const std::size_t start = x.size() - window;
  for (std::size_t i = 0; i < window; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(window));
    const double t = static_cast<double>(start + i) / kRate;
    acc += w * static_cast<double>(x[start + i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * t);
    norm += w;
  }
  return 2.0 * std::abs(acc) / std::abs(norm);
}

Stereo run(std::string_view id, const ParamMap& params, Stereo s) {
  std::unique_ptr<Processor> p = prepared(id, params);
  run_blocks(s, {256}, nullptr, [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
  });
  return s;
}

TEST(FxEffectSignals, ShifterMovesEveryPartialByItsHertz) {
  const Stereo in(sine(96000, 0.5, 440.0, kRate));
  struct Row {
    double mode;
    double at_540_db, at_340_db;  // relative to the input
    double tolerance_db;
  };
  for (const Row& row : {Row{0.0, 0.0, -44.0, 0.15}, Row{1.0, -6.02, -6.02, 0.1}}) {
    SCOPED_TRACE(row.mode);
    const Stereo out = run("shifter", {{"shift_hz", 100.0}, {"mode", row.mode}, {"mix", 1.0}}, in);
    for (const std::vector<float>* side : {&out.l, &out.r}) {
      EXPECT_NEAR(gain_to_db(tone_amplitude(*side, 540.0) / 0.5), row.at_540_db, row.tolerance_db);
      if (row.mode == 0.0) {
        EXPECT_LT(gain_to_db(tone_amplitude(*side, 340.0) / 0.5), row.at_340_db);
      } else {
        EXPECT_NEAR(gain_to_db(tone_amplitude(*side, 340.0) / 0.5), row.at_340_db, row.tolerance_db);
      }
      EXPECT_LT(gain_to_db(tone_amplitude(*side, 440.0) / 0.5), -44.0);
    }
  }
}

TEST(FxEffectSignals, OttAtNoAmountIsFlat) {
  for (double hz : {60.0, 1000.0, 8000.0}) {
    for (double amp : {0.003, 0.3}) {
      const Stereo out = run("ott", {{"amount", 0.0}}, Stereo(sine(96000, amp, hz, kRate)));
      EXPECT_NEAR(gain_to_db(tone_amplitude(out.l, hz) / amp), 0.0, 0.03) << hz << " " << amp;
    }
  }
}

// One biquad section in 64-bit (direct form I).
struct Section64 {
  double b0, b1, b2, a1, a2;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  explicit Section64(const BiquadCoeffs64& c) : b0(c.b0), b1(c.b1), b2(c.b2), a1(c.a1), a2(c.a2) {}
  Section64(double b0_, double b1_, double b2_, double a1_, double a2_) : b0(b0_), b1(b1_), b2(b2_), a1(a1_), a2(a2_) {}
  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Error power of `got` against `want`, relative to the reference's power, in dB.
double error_db(const std::vector<float>& got, const std::vector<double>& want, std::size_t from = 0) {
  double e = 0.0, p = 0.0;
  for (std::size_t i = from; i < want.size(); ++i) {
    e += (got[i] - want[i]) * (got[i] - want[i]);
    p += want[i] * want[i];
  }
  return 10.0 * std::log10(e / p);
}

// With no range the wah is one fixed filter: linear in the input, and the pre-warped
// bilinear band-pass k s / (s^2 + k s + 1) at its frequency, k = 1 / (0.707 x 40^res).
TEST(FxEffectSignals, AutowahWithNoRangeIsTheBilinearBandPass) {
  const ParamMap params{{"range", 0.0}, {"low_hz", 700.0}};
  const Stereo loud = run("autowah", params, Stereo(noise(48000, 0.8, 7)));
  const Stereo quiet = run("autowah", params, Stereo(noise(48000, 0.008, 7)));
  double worst = 0.0;
  for (std::size_t i = 0; i < 48000; ++i) worst = std::max(worst, std::fabs(quiet.l[i] * 100.0 - loud.l[i]));
  EXPECT_LT(worst, 1e-3);
  for (double res : {0.55, 0.9}) {
    SCOPED_TRACE(res);
    const double g = std::tan(std::numbers::pi * 700.0 / kRate), k = 1.0 / (0.707 * std::pow(40.0, res));
    const double a0 = 1.0 + k * g + g * g;
    Section64 band(k * g / a0, 0.0, -k * g / a0, (2.0 * g * g - 2.0) / a0, (1.0 - k * g + g * g) / a0);
    const std::vector<float> x = noise(24000, 0.3, 11);
    ParamMap with_res = params;
    with_res["res"] = res;
    const Stereo out = run("autowah", with_res, Stereo(x));
    std::vector<double> want(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) want[i] = band(x[i]);
    EXPECT_LT(error_db(out.l, want), -54.0);
    EXPECT_EQ(out.l, out.r);
  }
}

// The distortion's chain after its shaper: the cookbook 20 kHz low-pass, then the 12 Hz
// tracker (1 - c)(1 - z^-1) / (1 - (1 - c) z^-1).
std::vector<double> after_distortion_shaper(const std::vector<double>& shaped) {
  Section64 tone(design_biquad64(BiquadKind::LowPass, kRate, 20000.0, std::numbers::sqrt2 / 2.0, 0.0));
  const double c = 1.0 - std::exp(-2.0 * std::numbers::pi * 12.0 / kRate);
  double prev = 0.0, out = 0.0;
  std::vector<double> y(shaped.size());
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    const double s = tone(shaped[i]);
    out = (1.0 - c) * (s - prev + out);
    prev = s;
    y[i] = out;
  }
  return y;
}

TEST(FxEffectSignals, DistortionClipAndCrushAreTheirShapesThroughTheToneAndTracker) {
  const double g = db_to_gain(12.0);
  const double steps = std::exp2(12.0 - 9.5);  // bitcrush at 36 dB: 5.66 steps per unit
  struct Case {
    const char* what;
    double type, drive_db, hz;
  } cases[] = {
      {"hard clip, 12 dB, 220 Hz", 2, 12, 220},
      {"hard clip, 12 dB, 1 kHz", 2, 12, 1000},
      {"bitcrush, 36 dB, 220 Hz", 5, 36, 220},
      {"bitcrush, 36 dB, 1 kHz", 5, 36, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> x = sine(24000, db_to_gain(-6.0), c.hz, kRate);
    const Stereo out = run("distortion", {{"type", c.type}, {"drive_db", c.drive_db}}, Stereo(x));
    std::vector<double> shaped(x.size());
    double held = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (c.type == 2) {
        shaped[i] = std::clamp(g * x[i], -1.0, 1.0) / std::sqrt(g);
      } else {
        if ((i + 1) % 25 == 0) held = std::round(x[i] * steps) / steps;  // a new value every 25 frames
        shaped[i] = held;
      }
    }
    EXPECT_LT(error_db(out.l, after_distortion_shaper(shaped)), -54.0);
    EXPECT_EQ(out.l, out.r);
  }
}

// The squash at full amount against a 64-bit model of its bands, followers and gains:
// Linkwitz-Riley splits at 120 Hz and 2500 Hz, each band's peak followed in dB (attack
// 3, 1 and 0.4 times 10 ms, release as many times 120 ms), lifted 0.6 dB per dB below
// -34 dB (at most 18, faded in from -80 dB) and cut 0.75 dB per dB above -16 dB.
std::vector<double> ott_model(const std::vector<float>& x) {
  const double q = std::numbers::sqrt2 / 2.0;
  auto section = [&](BiquadKind kind, double hz) { return Section64(design_biquad64(kind, kRate, hz, q, 0.0)); };
  Section64 low[2] = {section(BiquadKind::LowPass, 120.0), section(BiquadKind::LowPass, 120.0)};
  Section64 rest[2] = {section(BiquadKind::HighPass, 120.0), section(BiquadKind::HighPass, 120.0)};
  Section64 mid[2] = {section(BiquadKind::LowPass, 2500.0), section(BiquadKind::LowPass, 2500.0)};
  Section64 high[2] = {section(BiquadKind::HighPass, 2500.0), section(BiquadKind::HighPass, 2500.0)};
  const double scale[3] = {3.0, 1.0, 0.4};
  double rise[3], fall[3], level[3] = {-90.0, -90.0, -90.0};
  for (int b = 0; b < 3; ++b) {
    rise[b] = std::exp(-1.0 / (scale[b] * 10.0 * 0.001 * kRate));
    fall[b] = std::exp(-1.0 / (scale[b] * 120.0 * 0.001 * kRate));
  }
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double r = rest[1](rest[0](x[i]));
    const double bands[3] = {low[1](low[0](x[i])), mid[1](mid[0](r)), high[1](high[0](r))};
    for (int b = 0; b < 3; ++b) {
      const double now = 20.0 * std::log10(std::max(std::fabs(bands[b]), 1e-9));
      level[b] = now + (level[b] - now) * (now > level[b] ? rise[b] : fall[b]);
      const double fade = std::clamp((level[b] + 80.0) / 20.0, 0.0, 1.0);
      const double lift = std::min(0.6 * std::max(0.0, -34.0 - level[b]), 18.0);
      y[i] += bands[b] * db_to_gain(fade * lift - 0.75 * std::max(0.0, level[b] + 16.0));
    }
  }
  return y;
}

TEST(FxEffectSignals, OttAtFullAmountLiftsQuietAndCutsLoudAsItsModel) {
  struct Case {
    double level_db;
    bool lifted;
  } cases[] = {{-50.0, true}, {-10.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level_db);
    const std::vector<float> x = sine(48000, db_to_gain(c.level_db), 1000.0, kRate);
    const Stereo out = run("ott", {{"amount", 1.0}}, Stereo(x));
    EXPECT_LT(error_db(out.l, ott_model(x)), -54.0);
    const double change_db = gain_to_db(tone_amplitude(out.l, 1000.0) / db_to_gain(c.level_db));
    EXPECT_GT(c.lifted ? change_db : -change_db, 1.0) << change_db;
  }
}

// The gate (gallop at 1/16) and the pump (its sidechain curve at 1/4) at 120 BPM with the
// transport stopped, on a steady input of 1: the output is the gain, a one-pole
// smoothing of the step targets.
TEST(FxEffectSignals, GaterAndPumpFollowTheirSmoothingModels) {
  constexpr std::string_view kGallop = "X.XXX.XXX.XXX.XX";
  const auto gater_target = [kGallop](std::size_t i) {
    // 6000-frame steps, open for their first 4800 frames where the pattern has one.
    return i % 6000 < 4800 && kGallop[(i / 6000) % 16] == 'X' ? 1.0 : 0.0;
  };
  const auto pump_target = [](std::size_t i) {
    const double phi = static_cast<double>(i % 24000) / 24000.0;
    return 1.0 - (1.0 - std::pow(std::min(1.6 * phi, 1.0), 1.6)) * 0.8;
  };
  struct Case {
    const char* id;
    double smoothing_s;  // the one-pole's time constant
    std::function<double(std::size_t)> target;
  } cases[] = {
      {"gater", 0.125 * 0.1 * 0.4 + 0.001, gater_target},
      {"pump", 0.03 * 0.2 + 0.0015, pump_target},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Stereo out = run(c.id, {}, Stereo(std::vector<float>(100000, 1.0f)));
    const double k = 1.0 - std::exp(-1.0 / (c.smoothing_s * kRate));
    double gain = 1.0, worst = 0.0, lowest = 1.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      gain += (c.target(i) - gain) * k;
      worst = std::max(worst, std::fabs(out.l[i] - gain));
      lowest = std::min(lowest, gain);
    }
    EXPECT_LT(worst, 0.003);
    EXPECT_LT(lowest, 0.25);  // the model itself moves
    EXPECT_EQ(out.l, out.r);
  }
}

TEST(FxEffectSignals, ShimmerWithoutItsHaloDecaysOverItsDecayTime) {
  Stereo h(std::vector<float>(3 * 48000, 0.0f));
  h.l[0] = h.r[0] = 1.0f;
  const Stereo out = run("shimmer", {{"shimmer", 0.0}, {"decay_s", 2.0}, {"mix", 1.0}}, h);
  for (double centre : {250.0, 500.0}) {
    for (const std::vector<float>* side : {&out.l, &out.r}) {
      EXPECT_NEAR(reverb_test::schroeder_t60(reverb_test::octave_band(*side, centre, kRate), kRate), 2.0, 0.24)
          << centre;
    }
  }
}

}  // namespace
}  // namespace brovane::fx_effect_signal_test
