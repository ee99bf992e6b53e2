// The effect-unit devices measured on signals through their processors: the shifter's
// sidebands, the three-band squash at no amount, the auto-wah held still.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "tests/devices/device_signals.hpp"
#include "tests/devices/processor_checks.hpp"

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

// With no range the wah is one fixed filter: linear in the input, loudest at its
// frequency.
TEST(FxEffectSignals, AutowahWithNoRangeIsAFixedBandPass) {
  const ParamMap params{{"range", 0.0}, {"low_hz", 700.0}};
  const Stereo loud = run("autowah", params, Stereo(noise(48000, 0.8, 7)));
  const Stereo quiet = run("autowah", params, Stereo(noise(48000, 0.008, 7)));
  double worst = 0.0;
  for (std::size_t i = 0; i < 48000; ++i) worst = std::max(worst, std::fabs(quiet.l[i] * 100.0 - loud.l[i]));
  EXPECT_LT(worst, 1e-3);
  double best_gain = 0.0, best_hz = 0.0;
  for (double hz : {175.0, 350.0, 500.0, 700.0, 1000.0, 1400.0, 2800.0}) {
    const Stereo out = run("autowah", params, Stereo(sine(48000, 0.1, hz, kRate)));
    const double g = tone_amplitude(out.l, hz, 24000) / 0.1;
    if (g > best_gain) {
      best_gain = g;
      best_hz = hz;
    }
  }
  EXPECT_EQ(best_hz, 700.0);
}

}  // namespace
}  // namespace brovane::fx_effect_signal_test
